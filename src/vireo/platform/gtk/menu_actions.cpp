// What the standard menu items do: editing commands in the window's web
// view, window states, and the application's own actions.
#include <webkit2/webkit2.h>

#include "vireo/platform/gtk/about_dialog.hpp"
#include "vireo/platform/gtk/gtk_menus.hpp"
#include "vireo/platform/gtk/gtk_platform.hpp"
#include "vireo/platform/gtk/window.hpp"

namespace vireo::platform::gtk {
namespace {

// The web view inside a window, found among its descendants.
WebKitWebView* webview_in(GtkWidget* widget) {
    // Null ends the search, so callers may pass a widget that does not exist.
    if (!widget) return nullptr;
    // This test has to come before the container test: a WebKitWebView is itself a GtkContainer,
    // and the search would otherwise descend into it and miss it.
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    // The list is newly allocated but its widgets are borrowed, so only the list is freed below.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    // Depth first, in child order. A hit ends the loop through its condition and not by a return,
    // so the list is still freed.
    for (GList* each = children; each && !found; each = each->next) {
        found = webview_in(GTK_WIDGET(each->data));
    }
    g_list_free(children);
    return found;
}

// Zoom and Toggle Full Screen change a window's size: a window the user may
// not resize is left as it is. A toolkit window not made here has no such
// rule.
bool user_resizable(GtkWindow* window) {
    const GtkWindowImpl* impl = GtkWindowImpl::of(window);
    return !impl || impl->states().resizable;
}

void for_each_window(void (*action)(GtkWindow*)) {
    // GTK takes no references on the listed windows, so an action must not destroy one: a later
    // entry could then dangle.
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each; each = each->next) {
        auto* window = GTK_WINDOW(each->data);
        // Popup windows such as open menus and tooltips are toplevels to GTK too, and are skipped
        // by their type. A minimised window still counts as visible, which is how show_all reaches
        // the windows that hide has iconified.
        if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
            gtk_widget_get_visible(GTK_WIDGET(window)) && !GTK_IS_ABOUT_DIALOG(window)) {
            action(window);
        }
    }
    g_list_free(windows);
}

}  // namespace

void GtkMenus::perform(const MenuEntry& entry, GtkWindow* target) {
    // Without a target, or with no web view inside it, an editing command does nothing.
    auto edit = [target](const char* command) {
        if (!target) return;
        if (WebKitWebView* view = webview_in(GTK_WIDGET(target))) {
            webkit_web_view_execute_editing_command(view, command);
        }
    };
    switch (entry.action) {
        case StandardAction::copy:
            edit(WEBKIT_EDITING_COMMAND_COPY);
            break;
        case StandardAction::cut:
            edit(WEBKIT_EDITING_COMMAND_CUT);
            break;
        case StandardAction::paste:
            edit(WEBKIT_EDITING_COMMAND_PASTE);
            break;
        case StandardAction::select_all:
            edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        case StandardAction::undo:
            edit(WEBKIT_EDITING_COMMAND_UNDO);
            break;
        case StandardAction::redo:
            edit(WEBKIT_EDITING_COMMAND_REDO);
            break;
        case StandardAction::minimize:
            if (target) gtk_window_iconify(target);
            break;
        case StandardAction::maximize:
            if (target && user_resizable(target)) {
                if (gtk_window_is_maximized(target)) {
                    gtk_window_unmaximize(target);
                } else {
                    gtk_window_maximize(target);
                }
            }
            break;
        case StandardAction::fullscreen:
            if (target && user_resizable(target)) {
                // The full-screen state is read from the GdkWindow, which is null until the widget
                // is realised. Such a window counts as not full screen, so the request goes to
                // gtk_window_fullscreen.
                GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(target));
                const bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
                if (full) {
                    gtk_window_unfullscreen(target);
                } else {
                    gtk_window_fullscreen(target);
                }
            }
            break;
        case StandardAction::hide:
            for_each_window(gtk_window_iconify);
            break;
        case StandardAction::show_all:
            for_each_window(gtk_window_deiconify);
            break;
        case StandardAction::close_window:
            // The close button's path: the window's close rule decides.
            if (target) gtk_window_close(target);
            break;
        case StandardAction::quit:
            // Runs the terminate handler and asks the loop to stop, then returns here: the loop
            // ends only after the current callback is done.
            platform_.quit();
            break;
        case StandardAction::about:
            show_about(entry.about, target);
            break;
        // Accepted without effect. As there is no default, a compiler's switch warning can point
        // out an action added without a case.
        case StandardAction::hide_others:
        case StandardAction::services:
        case StandardAction::separator:
            break;
    }
}

}  // namespace vireo::platform::gtk
