#pragma once
// A deterministic in-process platform for tests: scripted monitors, a main
// loop the test drives, windows that keep their state, web views that record
// what the shell evaluates in them. It is a test double, never a product path.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::headless {

class HeadlessWindow;
class HeadlessWebView;

class HeadlessPlatform final : public Platform {
public:
    HeadlessPlatform();
    ~HeadlessPlatform() override;

    // Test controls.
    void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
    // Runs queued main-thread tasks and worker tasks until both queues are
    // empty (or the loop was told to exit). Returns the number of tasks run.
    int run_pending();
    // Sends the platform's termination request, as SIGTERM would.
    void terminate();
    bool exited() const { return exited_; }
    int exit_code() const { return exit_code_; }
    const std::vector<HeadlessWindow*>& windows() const { return windows_; }
    const std::vector<HeadlessWebView*>& webviews() const { return webviews_; }

    // Platform.
    int run(Task launched) override;
    void exit(int code) override;
    void on_terminate(Task handler) override { terminate_ = std::move(handler); }
    void post(Task task) override;
    bool on_main_thread() const override;
    void spawn(Task task) override;
    std::vector<Monitor> monitors() override { return monitors_; }
    Result<std::unique_ptr<Window>> create_window(const config::WindowConfig& config,
                                                 const config::Placement& placement,
                                                 const config::Icon* icon,
                                                 WindowEvents events) override;
    Result<std::unique_ptr<WebView>> create_webview(Window& window, const WebViewOptions& options,
                                                   WebViewEvents events) override;

    void forget(HeadlessWindow* window);
    void forget(HeadlessWebView* webview);

private:
    std::vector<Monitor> monitors_;
    std::mutex mutex_;
    std::deque<Task> main_queue_;
    std::deque<Task> worker_queue_;
    bool exited_ = false;
    bool in_worker_ = false;
    int exit_code_ = 0;
    Task terminate_;
    std::vector<HeadlessWindow*> windows_;
    std::vector<HeadlessWebView*> webviews_;
};

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(HeadlessPlatform& platform, const config::WindowConfig& config,
                   const config::Placement& placement, const config::Icon* icon, double scale,
                   WindowEvents events);
    ~HeadlessWindow() override;

    double scale_factor() const override { return scale_; }
    PhysicalSize inner_size() const override;
    PhysicalPosition outer_position() const override;
    void set_content_size(LogicalSize size) override;
    void request_close() override;
    void destroy() override;

    // Test view of the window.
    const config::WindowConfig& config() const { return config_; }
    LogicalSize logical_size() const { return size_; }
    std::optional<LogicalPosition> position() const { return position_; }
    const config::Icon* icon() const { return icon_; }
    bool destroyed() const { return destroyed_; }
    // Every content size the shell asked for, before clamping.
    const std::vector<LogicalSize>& size_requests() const { return size_requests_; }

private:
    HeadlessPlatform& platform_;
    config::WindowConfig config_;
    LogicalSize size_;
    std::optional<LogicalPosition> position_;
    const config::Icon* icon_;
    double scale_;
    WindowEvents events_;
    bool destroyed_ = false;
    std::vector<LogicalSize> size_requests_;
};

class HeadlessWebView final : public WebView {
public:
    HeadlessWebView(HeadlessPlatform& platform, WebViewOptions options, WebViewEvents events);
    ~HeadlessWebView() override;

    void load_url(const std::string& url) override { url_ = url; }
    std::string url() const override { return url_; }
    void evaluate_script(const std::string& script) override;

    // Test view and controls.
    const WebViewOptions& options() const { return options_; }
    const std::vector<std::string>& evaluated() const { return evaluated_; }
    const WebViewEvents& events() const { return events_; }

private:
    HeadlessPlatform& platform_;
    WebViewOptions options_;
    WebViewEvents events_;
    std::string url_;
    std::vector<std::string> evaluated_;
};

}  // namespace vireo::platform::headless
