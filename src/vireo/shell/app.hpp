#pragma once
// The running application: owns the context, the platform, the windows and
// web views by label, and the bridge entry points. Everything here runs on
// the main thread unless a method says otherwise.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vireo/base/geometry.hpp"
#include "vireo/base/result.hpp"
#include "vireo/access/dispatch.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/bridge/invocation.hpp"
#include "vireo/config/context.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::shell {

class App;

// The application's own command handler: returns true when it took the
// invocation and answered it.
using Router = std::function<bool(App& app, bridge::Invocation& invocation)>;
using SetupHook = std::function<Result<void>(App& app)>;

class App {
public:
    App(std::unique_ptr<platform::Platform> platform, config::Context context,
        std::string invoke_key, Router router);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the event loop until the application ends; returns the exit
    // status (0, or 101 after a failure of window creation or the setup hook).
    int run(SetupHook setup);

    const config::Context& context() const { return context_; }
    platform::Platform& platform() { return *platform_; }
    const std::string& invoke_key() const { return invoke_key_; }

    bool has_window(std::string_view label) const;
    // Sends a set-inner-size request to the window labelled `label`; callable
    // from any thread. Returns false when it could not be delivered.
    bool set_inner_size(std::string_view label, SizeRequest size);

    // Evaluates a script in the web view labelled `label`, from any thread
    // (queued to the main thread). Returns false when the web view is gone.
    bool evaluate_script(std::string_view label, std::string script);

    // The same for a script the bridge wrote: one expression (a callback,
    // channel or console script). Joined scripts queued from other threads
    // for the same web view that meet in one turn of the loop are evaluated
    // as one script, each in its own try block, so that a page callback that
    // throws does not stop the ones after it. Order is kept with every other
    // queued script.
    bool evaluate_bridge_script(std::string_view label, std::string script,
                                bridge::ScriptDelivery delivery = bridge::ScriptDelivery::joined);

    // The window of a web view (the same label in this shell), or nothing.
    std::optional<std::string> window_of(std::string_view webview_label) const;

    // Starts the exit sequence: the loop stops with `code`.
    void exit(int code);

    // What a command needs to open channels to the page: script evaluation
    // in a web view, and the application-wide channel data queue.
    bridge::ChannelContext channel_context();

    // Registers a command group under `name` (keys "plugin:<name>|<command>").
    // Its commands still need entries in the access tables.
    void register_group(std::string name, access::GroupHandler handler);

    // The transports' entry points, as the platform calls them for the web
    // view labelled `label`.
    void on_ipc_request(const std::string& label, platform::SchemeRequest request,
                        platform::SchemeResponder respond);
    void on_ipc_message(const std::string& label, std::string text, std::string sender_url);
    void on_app_request(const std::string& label, platform::SchemeRequest request,
                        platform::SchemeResponder respond);

private:
    struct Entry;

    Result<void> create_windows();
    Result<void> create_window(const config::WindowConfig& config);
    void on_window_destroyed(const std::string& label);
    void dispatch(bridge::Invocation invocation);
    bool evaluate(std::string_view label, std::string script, bool joinable);
    // Main thread: evaluates in the web view, or returns false when it is gone.
    bool evaluate_now(std::string_view label, const std::string& script);
    void flush_scripts();

    // Scripts queued from other threads, in order, and whether a flush of
    // them is already posted to the main thread.
    struct QueuedScript {
        std::string label;
        std::string script;
        bool joinable;
    };
    std::mutex script_mutex_;
    std::vector<QueuedScript> queued_scripts_;
    bool flush_posted_ = false;

    std::unique_ptr<platform::Platform> platform_;
    config::Context context_;
    std::string invoke_key_;
    Router router_;
    url::Url base_url_;
    std::shared_ptr<bridge::ChannelDataQueue> channel_queue_;
    std::map<std::string, access::GroupHandler, std::less<>> groups_;
    std::map<std::string, std::unique_ptr<Entry>, std::less<>> windows_;
    int status_ = 0;
};

// The shell builder: draws the invoke key when created, takes the setup hook
// and the router, and runs the application with a context.
class Builder {
public:
    // Fails when the entropy source fails.
    static Result<Builder> create();

    Builder& setup(SetupHook hook) {
        setup_ = std::move(hook);
        return *this;
    }
    Builder& invoke_handler(Router router) {
        router_ = std::move(router);
        return *this;
    }
    const std::string& invoke_key() const { return invoke_key_; }

    // Builds the application and runs it until it ends. Returns the process
    // exit status; fatal failures have been reported on standard error.
    int run(config::Context context);

private:
    explicit Builder(std::string key) : invoke_key_(std::move(key)) {}

    std::string invoke_key_;
    SetupHook setup_ = [](App&) { return Result<void>(); };
    Router router_ = [](App&, bridge::Invocation&) { return false; };
};

}  // namespace vireo::shell
