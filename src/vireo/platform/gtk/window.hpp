#pragma once
// A GTK toplevel: created bare with its first geometry; the rest of its
// state arrives through the setters.

#include <gtk/gtk.h>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::gtk {

class GtkPlatform;

class GtkWindowImpl final : public Window {
public:
    GtkWindowImpl(GtkPlatform& platform, const WindowGeometry& geometry, WindowEvents events);
    ~GtkWindowImpl() override;

    GtkWindow* native() const { return window_; }
    // The object of a toolkit window made here, if any: none once it is gone.
    static GtkWindowImpl* of(GtkWindow* window);

    double scale_factor() const override;
    PhysicalPosition inner_position() const override;
    PhysicalSize inner_size() const override;
    PhysicalPosition outer_position() const override;
    PhysicalSize outer_size() const override;
    std::optional<Monitor> current_monitor() const override;
    std::string title() const override;
    config::Theme theme() const override;
    WindowStates states() const override;

    void set_title(const std::string& title) override;
    void set_decorated(bool decorated) override;
    void set_closable(bool closable) override;
    void set_minimizable(bool minimizable) override;
    void set_maximizable(bool maximizable) override;
    void set_resizable(bool resizable) override;
    void set_size_constraints(const config::SizeConstraints& constraints) override;
    void set_skip_taskbar(bool skip) override;
    void set_focusable(bool focusable) override;
    void set_always_on_top(bool on_top) override;
    void set_always_on_bottom(bool on_bottom) override;
    void set_visible_on_all_workspaces(bool all) override;
    void set_maximized(bool maximized) override;
    void toggle_maximize() override;
    void set_fullscreen(bool fullscreen) override;
    void set_theme(std::optional<config::Theme> theme) override;
    void set_icon(const config::Icon& icon) override;
    void set_position(LogicalPosition position) override;
    void set_content_size(LogicalSize size) override;
    void set_visible(bool visible) override;
    void focus() override;
    void request_close() override;
    void destroy() override;

private:
    int scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }
    // The GDK window once realized, else null.
    GdkWindow* gdk_window() const { return gtk_widget_get_window(GTK_WIDGET(window_)); }
    void apply_hints();
    void apply_functions();
    void apply_stacking();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static void on_destroy(GtkWidget*, gpointer data);
    static void on_realize(GtkWidget*, gpointer data);
    static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data);
    static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data);
    static void on_scale(GObject*, GParamSpec*, gpointer data);
    static void on_settings(GObject*, GParamSpec*, gpointer data);

    GtkPlatform& platform_;
    GtkWindow* window_ = nullptr;
    WindowEvents events_;
    bool destroyed_ = false;

    // The last content size asked for, before clamping: the hints are
    // re-derived from it whenever the bounds or resizability change.
    LogicalSize content_size_;
    config::SizeConstraints constraints_;
    bool resizable_ = true;

    // What the window manager may offer; applied on realize.
    bool closable_ = true;
    bool minimizable_ = true;
    bool maximizable_ = true;

    bool on_top_ = false;
    bool on_bottom_ = false;

    // What was last reported, so that only real changes are: GTK repeats
    // allocations and configure events with nothing changed.
    PhysicalSize reported_size_;
    std::optional<PhysicalPosition> reported_position_;
    bool reported_focus_ = false;
    int reported_scale_ = 0;
    config::Theme reported_theme_ = config::Theme::light;
};

}  // namespace vireo::platform::gtk
