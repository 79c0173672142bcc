#pragma once
// A deterministic in-process platform for tests: scripted monitors, a main
// loop the test drives, windows that keep their state, web views that record
// what the shell evaluates in them. Worker tasks run on real threads, and
// every toolkit-shaped call checks that it is made on the main thread, as
// the GTK backend does. It is a test double, never a product path.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vireo/platform/headless/headless_webview.hpp"
#include "vireo/platform/headless/headless_window.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::platform::headless {

class HeadlessPlatform final : public Platform {
public:
    // The constructing thread becomes the main thread.
    HeadlessPlatform();
    ~HeadlessPlatform() override;

    // Test controls.
    void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
    // Nothing: the pointer cannot be read.
    void set_cursor(std::optional<PhysicalPoint> cursor) { cursor_ = cursor; }
    void set_system_theme(config::Theme theme) { system_theme_ = theme; }
    config::Theme system_theme() const { return system_theme_; }
    // Runs queued main-thread tasks, and waits for worker tasks, until no
    // task is queued or running anywhere (or the loop was told to exit).
    // Returns the number of main-thread tasks run.
    int run_pending();
    // Sends the platform's termination request, as SIGTERM would.
    void terminate();
    bool exited() const { return exited_; }
    // Main-thread tasks queued and not yet run; callable from any thread.
    std::size_t queued_main_tasks();
    int exit_code() const { return exit_code_; }
    const std::vector<HeadlessWindow*>& windows() const { return windows_; }
    const std::vector<HeadlessWebView*>& webviews() const { return webviews_; }

    // Platform.
    int run(Task launched) override;
    void exit(int code) override;
    void on_terminate(Task handler) override { terminate_ = std::move(handler); }
    bool post(Task task) override;
    void spawn(Task task) override;
    void shut_down() override;
    std::vector<Monitor> monitors() override { return monitors_; }
    Result<PhysicalPoint> cursor_position() override;
    Result<std::unique_ptr<Window>> create_window(const WindowGeometry& geometry,
                                                  WindowEvents events) override;
    Result<std::unique_ptr<WebView>> create_webview(Window& window, const WebViewOptions& options,
                                                    WebViewEvents events) override;
    void on_unclaimed_request(UnclaimedRequests handler) override {
        unclaimed_ = std::move(handler);
    }
    // The handler the shell set for requests no web view claims.
    const UnclaimedRequests& unclaimed_requests() const { return unclaimed_; }

    Result<void> set_application_menu(std::optional<MenuTree> menu,
                                      MenuActivated activated) override;
    Result<void> set_window_menu(Window& window, std::optional<MenuTree> menu,
                                 MenuActivated activated) override;
    Result<void> popup_menu(Window& window, const MenuTree& menu,
                            std::optional<LogicalPosition> position,
                            MenuActivated activated) override;
    Result<bool> update_window_menu(Window& window, const MenuTree& menu) override;
    Result<bool> update_popup(Window& window, const MenuTree& menu) override;

    // Menus as installed, for tests to read and to play the user with.
    struct InstalledMenu {
        MenuTree tree;
        MenuActivated activated;
    };
    struct Popup {
        Window* window = nullptr;
        MenuTree tree;
        std::optional<LogicalPosition> position;
        MenuActivated activated;
        bool open = true;  // a later popup over the same window closes it
        int updates = 0;   // changes shown while open
    };
    const std::optional<InstalledMenu>& app_menu() const { return app_menu_; }
    int app_menu_installs() const { return app_menu_installs_; }
    const InstalledMenu* window_menu(const Window& window) const;
    const std::vector<Popup>& popups() const { return popups_; }
    // The user dismisses every open context menu.
    void close_popups();
    // Changes shown in place on window menu bars so far.
    int window_menu_updates() const { return window_menu_updates_; }
    // Standard actions performed so far, in order.
    const std::vector<StandardAction>& performed() const { return performed_; }
    // Clicks the item with menu id `id` of `menu` as the user would, with
    // `target` as the active window. False when there is no such item.
    bool activate(const InstalledMenu& menu, const std::string& id, Window* target);
    // Presses a shortcut of the application menu in `target`; false when no
    // item of it has that shortcut.
    bool press(const Accelerator& accelerator, Window* target);

    void forget(HeadlessWindow* window);
    void forget(HeadlessWebView* webview);

private:
    UnclaimedRequests unclaimed_;
    static constexpr int kWorkers = 2;
    void worker_loop();
    // Destroys the queued main-thread tasks, outside the lock: a task may
    // own the last reference to something whose destructor wakes a worker.
    void drop_main_queue();

    std::vector<Monitor> monitors_;
    std::optional<PhysicalPoint> cursor_ = PhysicalPoint{};
    config::Theme system_theme_ = config::Theme::light;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> main_queue_;
    std::deque<Task> worker_queue_;
    int busy_workers_ = 0;
    bool ended_ = false;  // posts refused
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    bool exited_ = false;
    int exit_code_ = 0;
    Task terminate_;
    std::vector<HeadlessWindow*> windows_;
    std::vector<HeadlessWebView*> webviews_;
    std::optional<InstalledMenu> app_menu_;
    int app_menu_installs_ = 0;
    std::map<const Window*, InstalledMenu> window_menus_;
    std::vector<Popup> popups_;
    int window_menu_updates_ = 0;
    std::vector<StandardAction> performed_;
    void perform(const MenuEntry& entry, const MenuActivated& activated, Window* target);
};

}  // namespace vireo::platform::headless
