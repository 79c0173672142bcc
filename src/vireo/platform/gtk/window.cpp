#include "vireo/platform/gtk/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "vireo/platform/gtk/gobject_ptr.hpp"
#include "vireo/platform/gtk/gtk_platform.hpp"

namespace vireo::platform::gtk {
namespace {

// Sizes and positions as the toolkit's ints, kept within what it can take
// whatever a configuration or a request held.
int to_pixels(double points) {
    return static_cast<int>(std::lround(within_window_limits(LogicalSize{points, 1}).width));
}

int to_coordinate(double points) {
    return static_cast<int>(std::floor(within_window_limits(LogicalPosition{points, 0}).x));
}

constexpr const char* kWindowKey = "vireo-window";

}  // namespace

GtkWindowImpl::GtkWindowImpl(GtkPlatform& platform, const WindowGeometry& geometry,
                             WindowEvents events)
    : platform_(platform), events_(std::move(events)), content_size_(geometry.inner_size) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    g_object_set_data(G_OBJECT(window_), kWindowKey, this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
    g_signal_connect_after(window_, "size-allocate", G_CALLBACK(on_size_allocate), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
    // The appearance is the application's, not the window's: each window
    // hears the settings change and reports it once.
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                         G_CALLBACK(on_settings), this);
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_settings), this);
    }
    gtk_window_set_default_size(window_, to_pixels(content_size_.width),
                                to_pixels(content_size_.height));
    apply_hints();
    if (geometry.position) {
        gtk_window_move(window_, to_coordinate(geometry.position->x),
                        to_coordinate(geometry.position->y));
    }
    // The first size and appearance are the window's own, not changes.
    reported_size_ = inner_size();
    reported_scale_ = scale();
    reported_theme_ = current_theme();
}

GtkWindowImpl::~GtkWindowImpl() {
    if (GtkSettings* settings = gtk_settings_get_default())
        g_signal_handlers_disconnect_by_data(settings, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_set_data(G_OBJECT(window_), kWindowKey, nullptr);
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
}

GtkWindowImpl* GtkWindowImpl::of(GtkWindow* window) {
    if (!window) return nullptr;
    return static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(window), kWindowKey));
}

double GtkWindowImpl::scale_factor() const {
    require_main_thread("Window::scale_factor");
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

PhysicalSize GtkWindowImpl::inner_size() const {
    require_main_thread("Window::inner_size");
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
}

// A realized window is asked where the X server has it; before that, GTK's
// own idea of the position is all there is.
PhysicalPosition GtkWindowImpl::outer_position() const {
    require_main_thread("Window::outer_position");
    int x = 0, y = 0;
    if (GdkWindow* gdk = gdk_window()) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        x = frame.x;
        y = frame.y;
    } else {
        gtk_window_get_position(window_, &x, &y);
    }
    return {x * scale(), y * scale()};
}

PhysicalPosition GtkWindowImpl::inner_position() const {
    require_main_thread("Window::inner_position");
    int x = 0, y = 0;
    if (GdkWindow* gdk = gdk_window()) {
        gdk_window_get_origin(gdk, &x, &y);
    } else {
        gtk_window_get_position(window_, &x, &y);
    }
    return {x * scale(), y * scale()};
}

// The frame extents are those the window manager reports; with no frame
// (the borderless capsule, or no window manager) the outer size is the
// inner one.
PhysicalSize GtkWindowImpl::outer_size() const {
    require_main_thread("Window::outer_size");
    GdkWindow* gdk = gdk_window();
    if (!gdk) return inner_size();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    const PhysicalSize inner = inner_size();
    const auto width = static_cast<std::uint32_t>(std::max(0, frame.width) * scale());
    const auto height = static_cast<std::uint32_t>(std::max(0, frame.height) * scale());
    return {std::max(width, inner.width), std::max(height, inner.height)};
}

std::optional<Monitor> GtkWindowImpl::current_monitor() const {
    require_main_thread("Window::current_monitor");
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (!display) return std::nullopt;
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdk = gdk_window()) {
        monitor = gdk_display_get_monitor_at_window(display, gdk);
    } else {
        int x = 0, y = 0;
        gtk_window_get_position(window_, &x, &y);
        monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
    if (!monitor) return std::nullopt;
    return describe_monitor(monitor);
}

std::string GtkWindowImpl::title() const {
    require_main_thread("Window::title");
    const char* title = gtk_window_get_title(window_);
    return title ? title : "";
}

config::Theme GtkWindowImpl::theme() const {
    require_main_thread("Window::theme");
    return current_theme();
}

// GTK has no getter for keep-above, the window manager functions or our
// resizability (GTK's stays TRUE, see apply_hints): those come from what
// this window asked for. Keep-above is read from the window's state once
// GDK reports one.
WindowStates GtkWindowImpl::states() const {
    require_main_thread("Window::states");
    GdkWindow* gdk = gdk_window();
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
    const bool above = gdk ? (state & GDK_WINDOW_STATE_ABOVE) != 0 : on_top_;
    return {.always_on_top = above,
            .closable = gtk_window_get_deletable(window_) != FALSE,
            .decorated = gtk_window_get_decorated(window_) != FALSE,
            .enabled = gtk_widget_get_sensitive(GTK_WIDGET(window_)) != FALSE,
            .focused = gtk_window_is_active(window_) != FALSE,
            .fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
            .maximizable = maximizable_,
            .maximized = gtk_window_is_maximized(window_) != FALSE,
            .minimizable = minimizable_,
            .minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
            .resizable = resizable_,
            .visible = gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE};
}

void GtkWindowImpl::set_title(const std::string& title) {
    require_main_thread("Window::set_title");
    gtk_window_set_title(window_, title.c_str());
}

void GtkWindowImpl::set_decorated(bool decorated) {
    require_main_thread("Window::set_decorated");
    gtk_window_set_decorated(window_, decorated);
}

void GtkWindowImpl::set_closable(bool closable) {
    require_main_thread("Window::set_closable");
    closable_ = closable;
    gtk_window_set_deletable(window_, closable);
    apply_functions();
}

void GtkWindowImpl::set_minimizable(bool minimizable) {
    require_main_thread("Window::set_minimizable");
    minimizable_ = minimizable;
    apply_functions();
}

void GtkWindowImpl::set_maximizable(bool maximizable) {
    require_main_thread("Window::set_maximizable");
    maximizable_ = maximizable;
    apply_functions();
}

void GtkWindowImpl::set_resizable(bool resizable) {
    require_main_thread("Window::set_resizable");
    resizable_ = resizable;
    apply_hints();
}

void GtkWindowImpl::set_size_constraints(const config::SizeConstraints& constraints) {
    require_main_thread("Window::set_size_constraints");
    constraints_ = constraints;
    apply_hints();
}

void GtkWindowImpl::set_skip_taskbar(bool skip) {
    require_main_thread("Window::set_skip_taskbar");
    gtk_window_set_skip_taskbar_hint(window_, skip);
    gtk_window_set_skip_pager_hint(window_, skip);
}

void GtkWindowImpl::set_focusable(bool focusable) {
    require_main_thread("Window::set_focusable");
    gtk_window_set_accept_focus(window_, focusable);
    gtk_window_set_focus_on_map(window_, focusable);
}

void GtkWindowImpl::set_always_on_top(bool on_top) {
    require_main_thread("Window::set_always_on_top");
    on_top_ = on_top;
    apply_stacking();
}

void GtkWindowImpl::set_always_on_bottom(bool on_bottom) {
    require_main_thread("Window::set_always_on_bottom");
    on_bottom_ = on_bottom;
    apply_stacking();
}

void GtkWindowImpl::set_visible_on_all_workspaces(bool all) {
    require_main_thread("Window::set_visible_on_all_workspaces");
    if (all) {
        gtk_window_stick(window_);
    } else {
        gtk_window_unstick(window_);
    }
}

void GtkWindowImpl::set_maximized(bool maximized) {
    require_main_thread("Window::set_maximized");
    if (maximized) {
        gtk_window_maximize(window_);
    } else {
        gtk_window_unmaximize(window_);
    }
}

void GtkWindowImpl::toggle_maximize() {
    require_main_thread("Window::toggle_maximize");
    set_maximized(!gtk_window_is_maximized(window_));
}

void GtkWindowImpl::set_fullscreen(bool fullscreen) {
    require_main_thread("Window::set_fullscreen");
    if (fullscreen) {
        gtk_window_fullscreen(window_);
    } else {
        gtk_window_unfullscreen(window_);
    }
}

void GtkWindowImpl::set_theme(std::optional<config::Theme> theme) {
    require_main_thread("Window::set_theme");
    // GTK has one preference for the whole application.
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    const gboolean dark = theme ? *theme == config::Theme::dark : platform_.initial_prefer_dark();
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

void GtkWindowImpl::set_icon(const config::Icon& icon) {
    require_main_thread("Window::set_icon");
    constexpr std::size_t kMaxSide = 1 << 14;
    if (icon.width == 0 || icon.height == 0 || icon.width > kMaxSide || icon.height > kMaxSide)
        return;
    const std::size_t stride = std::size_t{icon.width} * 4;
    if (icon.rgba.size() < stride * icon.height) return;
    // The pixels are constant for the run: wrap them, no copy.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(stride), nullptr, nullptr));
    gtk_window_set_icon(window_, pixbuf.get());
}

void GtkWindowImpl::set_position(LogicalPosition position) {
    require_main_thread("Window::set_position");
    gtk_window_move(window_, to_coordinate(position.x), to_coordinate(position.y));
}

void GtkWindowImpl::set_content_size(LogicalSize size) {
    require_main_thread("Window::set_content_size");
    content_size_ = size;
    double width = size.width, height = size.height;
    constraints_.clamp(width, height);
    apply_hints();
    gtk_window_resize(window_, to_pixels(width), to_pixels(height));
}

void GtkWindowImpl::set_visible(bool visible) {
    require_main_thread("Window::set_visible");
    if (visible) {
        gtk_widget_show(GTK_WIDGET(window_));
    } else {
        gtk_widget_hide(GTK_WIDGET(window_));
    }
}

void GtkWindowImpl::focus() {
    require_main_thread("Window::focus");
    gtk_window_present(window_);
}

void GtkWindowImpl::request_close() {
    require_main_thread("Window::request_close");
    // Same path as the close button: delete-event first.
    if (!destroyed_) gtk_window_close(window_);
}

void GtkWindowImpl::destroy() {
    require_main_thread("Window::destroy");
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// GTK sizes a non-resizable window to its content's natural size, which for
// a web view is the page's size, and nothing shrinks it back. The window
// therefore stays resizable in GTK's eyes: a window the user may not resize
// is pinned with min = max hints at its clamped content size. The "no
// maximum" bounds are kept by the clamp rather than handed to the window
// manager, which would let the user drag past them.
void GtkWindowImpl::apply_hints() {
    GdkGeometry hints{};
    if (!resizable_) {
        double width = content_size_.width, height = content_size_.height;
        constraints_.clamp(width, height);
        hints.min_width = hints.max_width = to_pixels(width);
        hints.min_height = hints.max_height = to_pixels(height);
    } else {
        hints.min_width = constraints_.min_width ? to_pixels(*constraints_.min_width) : 1;
        hints.min_height = constraints_.min_height ? to_pixels(*constraints_.min_height) : 1;
        hints.max_width = constraints_.max_width ? to_pixels(*constraints_.max_width) : G_MAXSHORT;
        hints.max_height =
            constraints_.max_height ? to_pixels(*constraints_.max_height) : G_MAXSHORT;
    }
    gtk_window_set_geometry_hints(
        window_, nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// The window manager's functions exist only once the window is realized;
// until then on_realize applies them.
void GtkWindowImpl::apply_functions() {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk_window) return;
    unsigned functions = GDK_FUNC_MOVE | GDK_FUNC_RESIZE;
    if (minimizable_) functions |= GDK_FUNC_MINIMIZE;
    if (maximizable_) functions |= GDK_FUNC_MAXIMIZE;
    if (closable_) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gdk_window, static_cast<GdkWMFunction>(functions));
}

// Keeping above wins; below is cleared first so the two never hold together.
void GtkWindowImpl::apply_stacking() {
    gtk_window_set_keep_below(window_, on_bottom_ && !on_top_);
    gtk_window_set_keep_above(window_, on_top_);
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->events_.close_requested && self->events_.close_requested()) return TRUE;
    return FALSE;
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->destroyed_) return;
    self->destroyed_ = true;
    if (self->events_.destroyed) self->events_.destroyed();
}

void GtkWindowImpl::on_realize(GtkWidget*, gpointer data) {
    static_cast<GtkWindowImpl*>(data)->apply_functions();
}

// The allocation is the content area GTK settled on; it is read back through
// the same query the page's inner_size uses.
void GtkWindowImpl::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->destroyed_) return;
    const PhysicalSize size = self->inner_size();
    if (size == self->reported_size_) return;
    self->reported_size_ = size;
    if (self->events_.resized) self->events_.resized(size);
}

// Configure events come for resizes too, and under a window manager the
// first one may still say 0,0: the first position seen is the starting
// point, only later changes are moves.
gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->destroyed_) return FALSE;
    const PhysicalPosition position = self->outer_position();
    if (self->reported_position_ && *self->reported_position_ == position) return FALSE;
    const bool first = !self->reported_position_;
    self->reported_position_ = position;
    if (!first && self->events_.moved) self->events_.moved(position);
    return FALSE;
}

gboolean GtkWindowImpl::on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    const bool focused = event->in != 0;
    if (self->destroyed_ || focused == self->reported_focus_) return FALSE;
    self->reported_focus_ = focused;
    if (self->events_.focus_changed) self->events_.focus_changed(focused);
    return FALSE;
}

void GtkWindowImpl::on_scale(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->destroyed_ || self->scale() == self->reported_scale_) return;
    self->reported_scale_ = self->scale();
    if (self->events_.scale_changed)
        self->events_.scale_changed(static_cast<double>(self->reported_scale_), self->inner_size());
}

// The same rule the window's theme query answers with.
void GtkWindowImpl::on_settings(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    const config::Theme theme = current_theme();
    if (self->destroyed_ || theme == self->reported_theme_) return;
    self->reported_theme_ = theme;
    if (self->events_.theme_changed)
        self->events_.theme_changed(theme == config::Theme::dark ? Appearance::dark
                                                                 : Appearance::light);
}

}  // namespace vireo::platform::gtk
