#pragma once
// Native menus from menu trees: the application menu as accelerator-group
// closures on every window (it is drawn nowhere, and shortcuts of a hidden
// menu bar would not fire), window menus as a menu bar above the web view,
// and context menus. Standard items act here; others report their id.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::gtk {

class GtkPlatform;

class GtkMenus {
public:
    explicit GtkMenus(GtkPlatform& platform);
    ~GtkMenus();
    GtkMenus(const GtkMenus&) = delete;
    GtkMenus& operator=(const GtkMenus&) = delete;

    Result<void> set_application_menu(const MenuTree& menu, MenuActivated activated);
    Result<void> set_window_menu(GtkWindow* window, const MenuTree& menu, MenuActivated activated);
    Result<void> popup(GtkWindow* window, const MenuTree& menu,
                       std::optional<LogicalPosition> position, MenuActivated activated);
    // Bring the window's menu bar, or its open context menu, to `menu` in
    // place; false when there is none.
    Result<bool> update_window_menu(GtkWindow* window, const MenuTree& menu);
    Result<bool> update_popup(GtkWindow* window, const MenuTree& menu);
    // Makes the application menu's shortcuts work in a new window.
    void attach(GtkWindow* window);

    // Runs a standard item's action with `target` as the window it is for.
    void perform(const MenuEntry& entry, GtkWindow* target);

private:
    GtkPlatform& platform_;
    GtkAccelGroup* app_accels_ = nullptr;
};

}  // namespace vireo::platform::gtk
