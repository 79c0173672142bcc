// The GTK 3 + WebKitGTK 4.1 backend: the loop, the main-thread queue and the
// worker pool.

#include "vireo/platform/gtk/gtk_platform.hpp"
#include "vireo/platform/gtk/backend.hpp"
#include "vireo/platform/gtk/gtk_menus.hpp"

#include <glib-unix.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <string_view>
#include <thread>
#include <utility>

#include "vireo/platform/gtk/page_requests.hpp"
#include "vireo/platform/gtk/thread_handoff.hpp"
#include "vireo/platform/gtk/web_context.hpp"
#include "vireo/platform/gtk/webview.hpp"
#include "vireo/platform/gtk/window.hpp"

namespace vireo::platform::gtk {
namespace {

bool names_dark_theme(std::string_view name) {
    return name.ends_with("-dark") || name.find(":dark") != std::string_view::npos;
}

}  // namespace

Monitor describe_monitor(GdkMonitor* monitor) {
    GdkRectangle geometry{}, work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    auto physical = [scale](const GdkRectangle& r) {
        return PhysicalRect{{r.x * scale, r.y * scale},
                            {static_cast<std::uint32_t>(r.width * scale),
                             static_cast<std::uint32_t>(r.height * scale)}};
    };
    const char* model = gdk_monitor_get_model(monitor);
    return Monitor{model ? model : "", physical(geometry), physical(work),
                   static_cast<double>(scale)};
}

config::Theme current_theme() {
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gboolean prefer_dark = FALSE;
        gchar* theme_name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                     &theme_name, nullptr);
        const bool dark = prefer_dark || (theme_name && names_dark_theme(theme_name));
        g_free(theme_name);
        if (dark) return config::Theme::dark;
    }
    const char* env = g_getenv("GTK_THEME");
    if (env && names_dark_theme(env)) return config::Theme::dark;
    return config::Theme::light;
}

GtkPlatform::GtkPlatform() : menus_(std::make_unique<GtkMenus>(*this)) {
    set_main_thread();
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gboolean dark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        initial_prefer_dark_ = dark;
    }
    pool_ = g_thread_pool_new(&GtkPlatform::run_worker, this,
                              static_cast<gint>(std::max(2u, std::thread::hardware_concurrency())),
                              FALSE, nullptr);
}

GtkPlatform::~GtkPlatform() {
    shut_down();
    if (context_) g_object_unref(context_);
    if (loop_) g_main_loop_unref(loop_);
}

int GtkPlatform::run(Task launched) {
    require_main_thread("Platform::run");
    loop_ = g_main_loop_new(nullptr, FALSE);
    sigterm_source_ = g_unix_signal_add(SIGTERM, &GtkPlatform::on_signal, this);
    sigint_source_ = g_unix_signal_add(SIGINT, &GtkPlatform::on_signal, this);
    post(std::move(launched));
    g_main_loop_run(loop_);
    end_loop();
    return exit_code_;
}

void GtkPlatform::exit(int code) {
    require_main_thread("Platform::exit");
    exit_code_ = code;
    if (loop_) g_main_loop_quit(loop_);
}

bool GtkPlatform::post(Task task) {
    // One queue drained by one idle source at default priority, so tasks run
    // in the order posted. A source per task cost an allocation, a lock and
    // a wake-up of the loop each, which dominated a worker sending thousands
    // of channel messages.
    std::lock_guard lock(queue_mutex_);
    if (ended_) return false;
    posted_.push_back(std::move(task));
    if (drain_source_ == 0) {
        drain_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkPlatform::drain, this, nullptr);
    }
    return true;
}

void GtkPlatform::spawn(Task task) {
    std::lock_guard lock(pool_mutex_);
    // After shut_down nothing runs workers any more; the task is dropped.
    if (!pool_) return;
    auto* handed = new Task(std::move(task));
    sanitizer_handed_over(handed);
    g_thread_pool_push(pool_, handed, nullptr);
}

void GtkPlatform::end_loop() {
    std::deque<Task> dropped_posted;
    {
        std::lock_guard lock(queue_mutex_);
        ended_ = true;
        dropped_posted.swap(posted_);
        if (drain_source_ != 0) {
            g_source_remove(drain_source_);
            drain_source_ = 0;
        }
    }
    std::deque<Task> dropped_ready;
    dropped_ready.swap(ready_);
    // Both queues are destroyed here, outside the lock: a task may own the
    // last reference to something whose destructor posts.
}

void GtkPlatform::remove_signal_sources() {
    if (sigterm_source_ != 0) g_source_remove(sigterm_source_);
    if (sigint_source_ != 0) g_source_remove(sigint_source_);
    sigterm_source_ = sigint_source_ = 0;
}

void GtkPlatform::shut_down() {
    GThreadPool* pool = nullptr;
    {
        std::lock_guard lock(pool_mutex_);
        if (!pool_) return;
        pool = pool_;
        pool_ = nullptr;
    }
    end_loop();
    remove_signal_sources();
    // Queued worker tasks still run, each now with the loop out of reach;
    // this returns once the last one has finished.
    g_thread_pool_free(pool, FALSE, TRUE);
    sanitizer_taken_over(this);
    // A worker may have posted after the queues were dropped; nothing runs
    // it, and nothing was added since posts are refused.
    end_loop();
}

std::vector<Monitor> GtkPlatform::monitors() {
    require_main_thread("Platform::monitors");
    std::vector<Monitor> result;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return result;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary && gdk_display_get_n_monitors(display) > 0)
        primary = gdk_display_get_monitor(display, 0);
    if (primary) result.push_back(describe_monitor(primary));
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor != primary) result.push_back(describe_monitor(monitor));
    }
    return result;
}

// GDK reports the pointer in points; the monitor under it gives the scale.
Result<PhysicalPoint> GtkPlatform::cursor_position() {
    require_main_thread("Platform::cursor_position");
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_error("failed to get cursor position");
    double x = 0, y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(std::floor(x)),
                                                           static_cast<int>(std::floor(y)));
    const double scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return PhysicalPoint{x * scale, y * scale};
}

Result<std::unique_ptr<Window>> GtkPlatform::create_window(const WindowGeometry& geometry,
                                                           WindowEvents events) {
    require_main_thread("Platform::create_window");
    auto window = std::make_unique<GtkWindowImpl>(*this, geometry, std::move(events));
    menus_->attach(window->native());
    return std::unique_ptr<Window>(std::move(window));
}

Result<void> GtkPlatform::set_application_menu(std::optional<MenuTree> menu,
                                               MenuActivated activated) {
    require_main_thread("Platform::set_application_menu");
    if (!menu) return {};
    return menus_->set_application_menu(*menu, std::move(activated));
}

Result<void> GtkPlatform::set_window_menu(Window& window, std::optional<MenuTree> menu,
                                          MenuActivated activated) {
    require_main_thread("Platform::set_window_menu");
    if (!menu) return {};
    return menus_->set_window_menu(static_cast<GtkWindowImpl&>(window).native(), *menu,
                                   std::move(activated));
}

Result<void> GtkPlatform::popup_menu(Window& window, const MenuTree& menu,
                                     std::optional<LogicalPosition> position,
                                     MenuActivated activated) {
    require_main_thread("Platform::popup_menu");
    return menus_->popup(static_cast<GtkWindowImpl&>(window).native(), menu, position,
                         std::move(activated));
}

Result<bool> GtkPlatform::update_window_menu(Window& window, const MenuTree& menu) {
    return menus_->update_window_menu(static_cast<GtkWindowImpl&>(window).native(), menu);
}

Result<bool> GtkPlatform::update_popup(Window& window, const MenuTree& menu) {
    return menus_->update_popup(static_cast<GtkWindowImpl&>(window).native(), menu);
}

void GtkPlatform::quit() {
    require_main_thread("Platform::quit");
    run_task(terminate_);
    exit(0);
}

Result<std::unique_ptr<WebView>> GtkPlatform::create_webview(Window& window,
                                                             const WebViewOptions& options,
                                                             WebViewEvents events) {
    require_main_thread("Platform::create_webview");
    if (!options.config) return make_error("a web view needs its window record");
    // One context for the process: the first web view's record decides the
    // data store.
    if (!context_) {
        context_ = make_web_context(*this, options);
        refuse_downloads(context_);
    }
    return std::unique_ptr<WebView>(create_gtk_webview(
        *this, context_, static_cast<GtkWindowImpl&>(window), options, std::move(events)));
}

// Runs posted tasks for up to one time slice, then lets the loop handle
// other events before it goes on. Once the loop has been told to quit, the
// rest waits for the end of the loop, which destroys it unrun.
gboolean GtkPlatform::drain(gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    {
        std::lock_guard lock(self->queue_mutex_);
        for (auto& task : self->posted_) self->ready_.push_back(std::move(task));
        self->posted_.clear();
    }
    const gint64 deadline = g_get_monotonic_time() + kDrainSliceMicroseconds;
    while (!self->ready_.empty()) {
        if (self->loop_ && !g_main_loop_is_running(self->loop_)) break;
        Task task = std::move(self->ready_.front());
        self->ready_.pop_front();
        run_task(task);
        if (g_get_monotonic_time() >= deadline) break;
    }
    std::lock_guard lock(self->queue_mutex_);
    // The end of the loop removed this source already.
    if (self->ended_) return G_SOURCE_REMOVE;
    if (!self->ready_.empty() || !self->posted_.empty()) return G_SOURCE_CONTINUE;
    self->drain_source_ = 0;
    return G_SOURCE_REMOVE;
}

void GtkPlatform::run_worker(gpointer data, gpointer platform) {
    sanitizer_taken_over(data);
    std::unique_ptr<Task> task(static_cast<Task*>(data));
    run_task(*task);
    // What the task wrote, its destruction included, is the thread's that
    // frees the pool once that returns (shut_down).
    task.reset();
    sanitizer_handed_over(platform);
}

gboolean GtkPlatform::on_signal(gpointer data) {
    static_cast<GtkPlatform*>(data)->quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace vireo::platform::gtk

namespace vireo::platform {

Result<std::unique_ptr<Platform>> make_platform() {
    gtk::choose_backend();
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_error("cannot open a display: GTK could not be initialised");
    }
    return std::unique_ptr<Platform>(std::make_unique<gtk::GtkPlatform>());
}

}  // namespace vireo::platform
