#pragma once
// The GTK loop: main-thread queue, worker pool, termination signals and
// monitors. Windows, web views, the web context and the scheme handlers live
// in files of their own and reach the loop through this class.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <mutex>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::gtk {

class GtkMenus;

// A GDK monitor in device pixels.
Monitor describe_monitor(GdkMonitor* monitor);

// Whether GTK draws dark now: the prefer-dark setting, or a theme (the
// setting's or GTK_THEME's) named "-dark" or with the ":dark" variant.
// GtkSettings alone misses GTK_THEME=Adwaita:dark.
config::Theme current_theme();

class GtkPlatform final : public Platform {
public:
    // Called on the thread that will run the loop, after GTK is initialised.
    GtkPlatform();
    ~GtkPlatform() override;

    int run(Task launched) override;
    void exit(int code) override;
    void on_terminate(Task handler) override { terminate_ = std::move(handler); }
    bool post(Task task) override;
    void spawn(Task task) override;
    void shut_down() override;
    std::vector<Monitor> monitors() override;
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

    // The termination path (a Quit item): the terminate handler, then the
    // loop ends with status 0.
    void quit();

    // GTK's dark-theme preference as the process found it: what a window
    // that stops asking for a theme goes back to.
    bool initial_prefer_dark() const { return initial_prefer_dark_; }

private:
    UnclaimedRequests unclaimed_;
    static gboolean drain(gpointer data);
    static void run_worker(gpointer data, gpointer platform);
    static gboolean on_signal(gpointer data);
    // Refuses later posts and destroys every queued main-thread task unrun.
    void end_loop();
    void remove_signal_sources();

    static constexpr gint64 kDrainSliceMicroseconds = 8000;

    // Tasks posted from any thread wait in `posted_`; the drain moves them
    // to `ready_`, which only the main thread touches.
    std::mutex queue_mutex_;
    std::deque<Task> posted_;
    guint drain_source_ = 0;
    bool ended_ = false;  // posts refused
    std::deque<Task> ready_;

    // Guards the pool against a spawn racing its shutdown.
    std::mutex pool_mutex_;
    GThreadPool* pool_ = nullptr;

    GMainLoop* loop_ = nullptr;
    guint sigterm_source_ = 0;
    guint sigint_source_ = 0;
    WebKitWebContext* context_ = nullptr;
    Task terminate_;
    int exit_code_ = 0;
    bool initial_prefer_dark_ = false;
    std::unique_ptr<GtkMenus> menus_;
};

}  // namespace vireo::platform::gtk
