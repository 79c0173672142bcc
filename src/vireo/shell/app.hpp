#pragma once
// The running application: owns the context, the platform, the windows and
// web views by label, and the bridge entry points. Everything here runs on
// the main thread unless a method says otherwise.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vireo/access/dispatch.hpp"
#include "vireo/base/geometry.hpp"
#include "vireo/base/result.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/bridge/fallback.hpp"
#include "vireo/bridge/invocation.hpp"
#include "vireo/bridge/invoke_key.hpp"
#include "vireo/bridge/listener_table.hpp"
#include "vireo/bridge/shell_events.hpp"
#include "vireo/config/context.hpp"
#include "vireo/model/resource_table.hpp"
#include "vireo/platform/platform.hpp"
#include "vireo/shell/script_queue.hpp"

namespace vireo::shell {

class App;
class MenuHost;

// The application's own handler for bare command names: returns true when it
// took the invocation (and answers it, now or later).
using InvokeHandler = std::function<bool(App& app, bridge::Invocation& invocation)>;
using SetupHook = std::function<Result<void>(App& app)>;

// One window and the web view it shows, under one label.
struct WindowEntry {
    std::string label;
    const config::WindowConfig* config = nullptr;  // the record it was made from
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::WebView> webview;
    // The origin of the page the web view shows, for the URL it was read
    // from (main thread only).
    std::string shown_url;
    std::string shown_origin;
};

// The texts a worker gets when the main thread can no longer be reached.
inline constexpr std::string_view kSendFailedText =
    "runtime error: failed to send message to the webview";
// Set by the end-to-end harness: a development build then gives its web
// views mock capture devices.
inline constexpr const char* kMockCaptureVariable = "VIREO_TEST_MOCK_CAPTURE";

inline constexpr std::string_view kReceiveFailedText =
    "runtime error: failed to receive message from webview";

class App {
public:
    App(std::unique_ptr<platform::Platform> platform, config::Context context,
        std::string invoke_key, InvokeHandler handler);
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
    // Labels of every window, in label order.
    std::vector<std::string> window_labels() const;

    // The one way from any thread to a window: runs `task` on the main thread
    // with the entry labelled `label` as it is when the task runs, or with
    // null when there is none by then (a late task does nothing harmful).
    // On the main thread the task runs at once. Returns false when the loop
    // can no longer be reached.
    bool with_window(std::string label, std::function<void(WindowEntry*)> task);

    // Sends a set-inner-size request to the window labelled `label`; callable
    // from any thread. Returns false when it could not be delivered.
    bool set_inner_size(std::string_view label, SizeRequest size);

    // Evaluates a script in the web view labelled `label`, from any thread
    // (queued to the main thread). Returns false when the web view is gone.
    bool evaluate_script(std::string_view label, std::string script);

    // The same for a script the bridge wrote (a callback, channel or console
    // script); see ScriptQueue for how such scripts are joined.
    bool evaluate_bridge_script(std::string_view label, std::string script,
                                bridge::ScriptDelivery delivery = bridge::ScriptDelivery::joined);

    // The same for a script meant for the page of `origin` (as
    // bridge::page_origin writes it): evaluated only if, when its turn comes
    // on the main thread, the web view shows a document of that origin, and
    // dropped otherwise (still true: the web view exists). Answers, channel
    // messages and event deliveries for a page go this way.
    bool evaluate_bridge_script_for(
        std::string_view label, std::string_view origin, std::string script,
        bridge::ScriptDelivery delivery = bridge::ScriptDelivery::joined);

    // The window of a web view (the same label in this shell), or nothing.
    std::optional<std::string> window_of(std::string_view webview_label) const;

    // The installed menus and the menu channels.
    MenuHost& menus() { return *menus_; }
    // Builds and installs the default application menu; start-up fails when
    // it cannot be built.
    Result<void> install_default_menu();

    // Starts the exit sequence: the loop stops with `code`.
    void exit(int code);

    // The resource tables of every web view and window, and the
    // application's own; a web view's or window's table goes with it.
    model::resources::ResourceRegistry& resources() { return resources_; }

    // Events. The listener table holds the pages' listeners and the
    // application's own; emitting from any thread evaluates one script per
    // listening web view (queued to the main thread from elsewhere).
    bridge::ListenerTable& listeners() { return listeners_; }
    Result<void> emit(const bridge::EventName& event, const bridge::EventPayload& payload);
    Result<void> emit_to(const bridge::EventTarget& target, const bridge::EventName& event,
                         const bridge::EventPayload& payload);
    // An application-side listener; returns its id (for unlisten_app).
    std::uint32_t listen(const bridge::EventName& event, bridge::EventTarget target,
                         bridge::AppListener listener);
    bool unlisten(std::uint32_t id) { return listeners_.unlisten_app(id); }
    // How answers, event scripts and channel messages reach the page of one
    // origin in a web view. Each script names that origin too, and the page
    // drops it unless its document has that origin (a sandboxed document at
    // the same address has an opaque one). Listeners go when another
    // document commits in their web view. Bound once, for the application's
    // whole life.
    const bridge::BoundScriptEvaluator& bound_evaluator() const { return evaluator_; }

    // What a command needs to open channels to the page: script evaluation
    // in a web view, and the application-wide channel data queue.
    bridge::ChannelContext channel_context();

    // Registers a command group under `name` (keys "plugin:<name>|<command>").
    // Its commands still need entries in the access tables. A group whose
    // arguments are small by nature gives `body_limit`: a call carrying more
    // bytes is refused before its body is read or parsed (0: the transports'
    // own limits only).
    void register_group(std::string name, access::GroupHandler handler, std::size_t body_limit = 0);

    // The transports' entry points, as the platform calls them for the web
    // view labelled `label`.
    void on_ipc_request(const std::string& label, bridge::HttpRequest request,
                        bridge::HttpResponder respond);
    void on_ipc_message(const std::string& label, std::string text, std::string sender_origin,
                        std::string relay_key = {});
    void on_ipc_message_held(const std::string& label, const platform::HeldMessage& held,
                             std::string_view sender_origin, std::string_view relay_key = {});
    void on_app_request(const std::string& label, bridge::HttpRequest request,
                        bridge::HttpResponder respond);

private:
    // Evaluates the script of a fallback outcome, or counts a drop; true
    // when the outcome needs nothing more (it is no Invocation).
    bool settle_fallback_outcome(const std::string& label, bridge::FallbackOutcome& outcome);
    Result<void> create_windows();
    Result<void> create_window(const config::WindowConfig& config);
    void on_window_destroyed(const std::string& label);
    // Another document now shows in the web view: what the one before made
    // (listeners, resources, menu channels, parked channel data) goes.
    void on_document_committed(const std::string& label);
    platform::WindowEvents window_events(const std::string& label);
    void on_file_drag(const std::string& label, const platform::FileDrag& drag);
    // Whether the page at `page_url` may capture audio or video: only when
    // the origin of that URL is local.
    bool media_allowed(const std::string& page_url) const;
    // Shell events are emitted on the main thread; a failed delivery has no
    // one to answer.
    void emit_shell(const bridge::ShellEmit& emit);
    void dispatch(bridge::Invocation invocation);
    WindowEntry* find(std::string_view label);
    // Main thread: evaluates in the web view, or returns false when it is
    // gone; a non-empty `origin` must be the origin of the page it shows.
    bool evaluate_now(std::string_view label, std::string_view origin, const std::string& script);
    bool evaluate(std::string_view label, std::string_view origin, std::string script,
                  bridge::ScriptDelivery delivery);
    const std::string& shown_origin(WindowEntry& entry);
    bridge::BoundScriptEvaluator make_evaluator();

    std::unique_ptr<platform::Platform> platform_;
    config::Context context_;
    std::string invoke_key_;
    InvokeHandler handler_;
    url::Url base_url_;
    std::shared_ptr<bridge::ChannelDataQueue> channel_queue_;
    ScriptQueue scripts_;
    // Every answer, channel message and event delivery for a page goes
    // through this one evaluator.
    const bridge::BoundScriptEvaluator evaluator_;
    model::resources::ResourceRegistry resources_;
    bridge::ListenerTable listeners_;
    // Wrong-key drops of both transports, one line per burst.
    bridge::InvokeKeyMismatchLog mismatch_log_;
    std::map<std::string, access::GroupHandler, std::less<>> groups_;
    std::map<std::string, std::size_t, std::less<>> group_body_limits_;
    std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows_;
    // Labels of the live windows, readable from any thread.
    mutable std::mutex labels_mutex_;
    std::vector<std::string> labels_;
    std::unique_ptr<MenuHost> menus_;
    // What every call's authorization and dispatch reads, built once.
    access::DispatchEnvironment dispatch_env_;
    // The access checks both transports make before a call's body is read.
    bridge::AccessGate gate_;
    int status_ = 0;
};

}  // namespace vireo::shell
