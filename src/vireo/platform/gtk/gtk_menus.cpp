#include "vireo/platform/gtk/gtk_menus.hpp"

#include <cstring>
#include <string>
#include <utility>

#include "vireo/platform/gtk/gtk_platform.hpp"
#include "vireo/platform/gtk/pixbuf.hpp"

namespace vireo::platform::gtk {
namespace {

constexpr const char* kMenuBarKey = "vireo-menu-bar";
constexpr const char* kMenuBarAccelsKey = "vireo-menu-bar-accels";
// On every native item: its ItemData, owned by the item.
constexpr const char* kItemKey = "vireo-menu-item";
// On a menu bar or a context menu: the shared_ptr<MenuActivated> its items report to.
constexpr const char* kActivatedKey = "vireo-menu-activated";
// On a window: its context menu while that is open.
constexpr const char* kPopupKey = "vireo-popup";

// What an item needs when it is activated, and what it was built from, so
// that a later tree can be compared with it. Copies of the entry without its
// children keep it independent of the tree it came from.
struct ItemData {
    GtkMenus* menus = nullptr;
    MenuEntry entry;
    std::shared_ptr<MenuActivated> activated;
    GtkWindow* window = nullptr;  // the window the menu belongs to, if any
    gulong activate_handler = 0;  // blocked while the shell sets a check mark
};

MenuEntry without_children(const MenuEntry& entry) {
    MenuEntry copy = entry;
    copy.items.clear();
    return copy;
}

// "&" marks become GTK's "_" marks; a literal "_" is doubled.
std::string mnemonic_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += "__";
        } else if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else {
            out += c;
        }
    }
    return out;
}

guint keyval_of(const std::string& key) {
    struct Named {
        const char* name;
        guint keyval;
    };
    static const Named kNamed[] = {
        {"ArrowUp", GDK_KEY_Up},     {"ArrowDown", GDK_KEY_Down},
        {"ArrowLeft", GDK_KEY_Left}, {"ArrowRight", GDK_KEY_Right},
        {"Space", GDK_KEY_space},    {"Enter", GDK_KEY_Return},
        {"Tab", GDK_KEY_Tab},        {"Backspace", GDK_KEY_BackSpace},
        {"Delete", GDK_KEY_Delete},  {"Escape", GDK_KEY_Escape},
        {"Home", GDK_KEY_Home},      {"End", GDK_KEY_End},
        {"PageUp", GDK_KEY_Page_Up}, {"PageDown", GDK_KEY_Page_Down},
        {"Insert", GDK_KEY_Insert},
    };
    for (const auto& named : kNamed) {
        if (key == named.name) return named.keyval;
    }
    if (key.size() >= 2 && key[0] == 'F') {
        const int number = std::stoi(key.substr(1));
        return GDK_KEY_F1 + static_cast<guint>(number - 1);
    }
    if (key.size() == 1) {
        const auto c = static_cast<unsigned char>(key[0]);
        return gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(static_cast<gchar>(c))));
    }
    return 0;
}

GdkModifierType modifiers_of(const Accelerator& accelerator) {
    unsigned mods = 0;
    if (accelerator.shift) mods |= GDK_SHIFT_MASK;
    if (accelerator.ctrl) mods |= GDK_CONTROL_MASK;
    if (accelerator.alt) mods |= GDK_MOD1_MASK;
    if (accelerator.super) mods |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mods);
}

// The window with the keyboard focus, or the first visible one.
GtkWindow* active_window() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* active = nullptr;
    GtkWindow* visible = nullptr;
    for (GList* each = windows; each; each = each->next) {
        auto* window = GTK_WINDOW(each->data);
        if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) continue;
        if (gtk_window_is_active(window)) active = window;
        if (!visible && gtk_widget_get_visible(GTK_WIDGET(window))) visible = window;
    }
    g_list_free(windows);
    return active ? active : visible;
}

void on_item_activate(GtkMenuItem*, gpointer data) {
    auto* item = static_cast<ItemData*>(data);
    if (item->entry.kind == MenuEntry::Kind::standard) {
        item->menus->perform(item->entry, item->window ? item->window : active_window());
    } else if (item->activated && *item->activated) {
        // Copies: what the report leads to may rebuild the menu and free `item`.
        const auto activated = item->activated;
        const std::string id = item->entry.id;
        (*activated)(id);
    }
}

void free_item(gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }

void delete_activated(gpointer data) { delete static_cast<std::shared_ptr<MenuActivated>*>(data); }

gboolean on_accel(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType, gpointer data) {
    auto* item = static_cast<ItemData*>(data);
    GtkWindow* window = GTK_IS_WINDOW(acceleratable) ? GTK_WINDOW(acceleratable) : active_window();
    if (item->entry.kind == MenuEntry::Kind::standard) {
        item->menus->perform(item->entry, window);
    } else {
        // A check item of a menu drawn nowhere toggles in the model only.
        // Copies: what the report leads to may install another application
        // menu and free `item`.
        const auto activated = item->activated;
        const std::string id = item->entry.id;
        if (activated && *activated) (*activated)(id);
    }
    return TRUE;
}

struct Building {
    GtkMenus* menus;
    std::shared_ptr<MenuActivated> activated;
    GtkWindow* window;
    GtkAccelGroup* accels;  // null: shortcuts are shown, not bound
};

// A label showing the text and the shortcut, for items that carry a box.
GtkWidget* item_with_icon(const MenuEntry& entry) {
    GtkWidget* item = gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* image = nullptr;
    if (entry.icon && !entry.icon->icon_name.empty()) {
        image = gtk_image_new_from_icon_name(entry.icon->icon_name.c_str(), GTK_ICON_SIZE_MENU);
    } else if (entry.icon) {
        if (GdkPixbuf* pixbuf =
                pixbuf_of(entry.icon->rgba, entry.icon->width, entry.icon->height, 16)) {
            image = gtk_image_new_from_pixbuf(pixbuf);
            g_object_unref(pixbuf);
        }
    }
    GtkWidget* label = gtk_accel_label_new("");
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label), mnemonic_text(entry.text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    if (image) gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    return item;
}

GtkAccelLabel* accel_label_of(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (child && GTK_IS_ACCEL_LABEL(child)) return GTK_ACCEL_LABEL(child);
    if (child && GTK_IS_BOX(child)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(child));
        GtkAccelLabel* found = nullptr;
        for (GList* each = children; each && !found; each = each->next) {
            if (GTK_IS_ACCEL_LABEL(each->data)) found = GTK_ACCEL_LABEL(each->data);
        }
        g_list_free(children);
        return found;
    }
    return nullptr;
}

Result<void> build_items(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                         const Building& building);

ItemData* data_of(GtkWidget* item) {
    return static_cast<ItemData*>(g_object_get_data(G_OBJECT(item), kItemKey));
}

void free_data(gpointer data) { delete static_cast<ItemData*>(data); }

// Shortcuts are bound when the menu has an accelerator group (a menu bar);
// a context menu only shows them.
void set_shortcut(GtkWidget* item, const std::optional<Accelerator>& was,
                  const std::optional<Accelerator>& now, GtkAccelGroup* accels) {
    if (accels) {
        if (was && keyval_of(was->key) != 0) {
            gtk_widget_remove_accelerator(item, accels, keyval_of(was->key), modifiers_of(*was));
        }
        if (now && keyval_of(now->key) != 0) {
            gtk_widget_add_accelerator(item, "activate", accels, keyval_of(now->key),
                                       modifiers_of(*now), GTK_ACCEL_VISIBLE);
        }
    } else if (GtkAccelLabel* label = accel_label_of(item)) {
        const guint keyval = now ? keyval_of(now->key) : 0;
        gtk_accel_label_set_accel(label, keyval,
                                  keyval != 0 ? modifiers_of(*now) : GdkModifierType{});
    }
}

Result<GtkWidget*> build_item(const MenuEntry& entry, const Building& building) {
    using Kind = MenuEntry::Kind;
    const bool standard = entry.kind == Kind::standard;
    auto* data =
        new ItemData{building.menus, without_children(entry), building.activated, building.window};
    GtkWidget* item = nullptr;
    const std::string text = mnemonic_text(entry.text);
    if (standard && entry.action == StandardAction::separator) {
        item = gtk_separator_menu_item_new();
    } else if (entry.kind == Kind::check) {
        item = gtk_check_menu_item_new_with_mnemonic(text.c_str());
        // Before the handler is connected: setting it emits "activate".
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    } else if (entry.icon && (entry.kind == Kind::icon || entry.kind == Kind::submenu)) {
        item = item_with_icon(entry);
    } else {
        item = gtk_menu_item_new_with_mnemonic(text.c_str());
    }
    if (!item) {
        delete data;
        return make_error("GTK could not make the menu item `" + entry.text + "`");
    }
    g_object_set_data_full(G_OBJECT(item), kItemKey, data, free_data);
    if (standard && entry.action == StandardAction::separator) return item;
    gtk_widget_set_sensitive(item, entry.enabled);

    if (entry.kind == Kind::submenu || (standard && entry.action == StandardAction::services)) {
        GtkWidget* submenu = gtk_menu_new();
        if (building.accels) gtk_menu_set_accel_group(GTK_MENU(submenu), building.accels);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        if (auto built = build_items(GTK_MENU_SHELL(submenu), entry.items, building); !built) {
            g_object_ref_sink(item);
            gtk_widget_destroy(item);
            g_object_unref(item);
            return std::move(built).error();
        }
        return item;
    }

    set_shortcut(item, std::nullopt, entry.accelerator, building.accels);
    // The item owns its data; handlers go before the data when it is disposed.
    data->activate_handler = g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), data);
    return item;
}

Result<void> build_items(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                         const Building& building) {
    for (const auto& entry : entries) {
        auto item = build_item(entry, building);
        if (!item) return std::move(item).error();
        gtk_menu_shell_append(shell, *item);
    }
    return {};
}

std::vector<GtkWidget*> children_of(GtkMenuShell* shell) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    std::vector<GtkWidget*> out;
    for (GList* each = children; each; each = each->next) out.push_back(GTK_WIDGET(each->data));
    g_list_free(children);
    return out;
}

bool has_icon_box(const MenuEntry& entry) {
    return entry.icon &&
           (entry.kind == MenuEntry::Kind::icon || entry.kind == MenuEntry::Kind::submenu);
}

// Whether the native item built for `was` can show `now` by changing its
// properties; otherwise it is built anew.
bool same_shape(const MenuEntry& was, const MenuEntry& now) {
    if (was.kind != now.kind) return false;
    if (was.kind == MenuEntry::Kind::standard && was.action != now.action) return false;
    if (has_icon_box(was) != has_icon_box(now)) return false;
    return !has_icon_box(now) || was.icon == now.icon;
}

Result<void> update_items(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                          const Building& building);

Result<void> update_item(GtkWidget* item, ItemData& data, const MenuEntry& now,
                         const Building& building) {
    MenuEntry& was = data.entry;
    if (now.kind == MenuEntry::Kind::standard && now.action == StandardAction::separator) return {};
    if (was.text != now.text) {
        if (GtkAccelLabel* label = accel_label_of(item)) {
            gtk_label_set_text_with_mnemonic(GTK_LABEL(label), mnemonic_text(now.text).c_str());
        }
    }
    gtk_widget_set_sensitive(item, now.enabled);
    if (GTK_IS_CHECK_MENU_ITEM(item) && static_cast<bool>(gtk_check_menu_item_get_active(
                                            GTK_CHECK_MENU_ITEM(item))) != now.checked) {
        // Setting the mark emits "activate", which is not the user's click.
        if (data.activate_handler) g_signal_handler_block(item, data.activate_handler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), now.checked);
        if (data.activate_handler) g_signal_handler_unblock(item, data.activate_handler);
    }
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
        was = without_children(now);
        return update_items(GTK_MENU_SHELL(submenu), now.items, building);
    }
    if (was.accelerator != now.accelerator) {
        set_shortcut(item, was.accelerator, now.accelerator, building.accels);
    }
    was = without_children(now);
    return {};
}

// Brings a shown menu to `entries` in place: items that keep their shape are
// changed, so an open menu stays open with its selection; the others are
// built anew at their position.
Result<void> update_items(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                          const Building& building) {
    const std::vector<GtkWidget*> natives = children_of(shell);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < natives.size()) {
            ItemData* data = data_of(natives[i]);
            if (data && same_shape(data->entry, entries[i])) {
                if (auto updated = update_item(natives[i], *data, entries[i], building); !updated) {
                    return updated;
                }
                continue;
            }
        }
        auto item = build_item(entries[i], building);
        if (!item) return std::move(item).error();
        if (i < natives.size()) gtk_widget_destroy(natives[i]);
        gtk_menu_shell_insert(shell, *item, static_cast<gint>(i));
        gtk_widget_show_all(*item);
    }
    for (std::size_t i = entries.size(); i < natives.size(); ++i) gtk_widget_destroy(natives[i]);
    return {};
}

// What the items of a menu bar or context menu were built with.
Building building_of(GtkMenus* menus, GtkWidget* root, GtkWindow* window, GtkAccelGroup* accels) {
    auto* activated = static_cast<std::shared_ptr<MenuActivated>*>(
        g_object_get_data(G_OBJECT(root), kActivatedKey));
    return Building{menus, activated ? *activated : std::make_shared<MenuActivated>(), window,
                    accels};
}

void keep_activated(GtkWidget* root, const std::shared_ptr<MenuActivated>& activated) {
    g_object_set_data_full(G_OBJECT(root), kActivatedKey,
                           new std::shared_ptr<MenuActivated>(activated), delete_activated);
}

// GTK takes a press and release on an item right on the bar within half a
// second as opening the bar, and activates an item without a submenu only
// on a second click. A click is a click: activate it on its release.
gboolean on_bar_release(GtkWidget* bar, GdkEventButton* event, gpointer) {
    GtkWidget* widget = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
    while (widget && gtk_widget_get_parent(widget) != bar) widget = gtk_widget_get_parent(widget);
    if (!widget || !GTK_IS_MENU_ITEM(widget) || GTK_IS_SEPARATOR_MENU_ITEM(widget)) return FALSE;
    if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)) || !gtk_widget_is_sensitive(widget)) {
        return FALSE;
    }
    if (gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(bar)) != widget) return FALSE;
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(bar), widget, TRUE);
    return TRUE;
}

// Connects a closure for every shortcut in the tree.
void connect_shortcuts(GtkMenus* menus, GtkAccelGroup* group, const std::vector<MenuEntry>& entries,
                       const std::shared_ptr<MenuActivated>& activated) {
    for (const auto& entry : entries) {
        if (!entry.enabled) continue;
        if (entry.kind == MenuEntry::Kind::submenu) {
            connect_shortcuts(menus, group, entry.items, activated);
            continue;
        }
        if (!entry.accelerator) continue;
        const guint keyval = keyval_of(entry.accelerator->key);
        if (keyval == 0) continue;
        auto* data = new ItemData{menus, without_children(entry), activated, nullptr};
        GClosure* closure = g_cclosure_new(G_CALLBACK(on_accel), data, free_item);
        gtk_accel_group_connect(group, keyval, modifiers_of(*entry.accelerator), GTK_ACCEL_VISIBLE,
                                closure);
    }
}

gboolean destroy_later(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

// The menu is done once hidden; the chosen item is activated after that, so
// it goes on the next turn of the loop.
void on_popup_done(GtkMenuShell* menu, gpointer) {
    if (GtkWidget* window = gtk_menu_get_attach_widget(GTK_MENU(menu))) {
        if (g_object_get_data(G_OBJECT(window), kPopupKey) == menu) {
            g_object_set_data(G_OBJECT(window), kPopupKey, nullptr);
        }
    }
    g_idle_add(destroy_later, g_object_ref(menu));
}

}  // namespace

GtkMenus::GtkMenus(GtkPlatform& platform)
    : platform_(platform), app_accels_(gtk_accel_group_new()) {}

GtkMenus::~GtkMenus() { g_object_unref(app_accels_); }

void GtkMenus::attach(GtkWindow* window) { gtk_window_add_accel_group(window, app_accels_); }

Result<void> GtkMenus::set_application_menu(const MenuTree& menu, MenuActivated activated) {
    require_main_thread("Platform::set_application_menu");
    // Clear every closure, then bind the new ones.
    while (gtk_accel_group_disconnect(app_accels_, nullptr)) {
    }
    connect_shortcuts(this, app_accels_, menu.items,
                      std::make_shared<MenuActivated>(std::move(activated)));
    return {};
}

Result<void> GtkMenus::set_window_menu(GtkWindow* window, const MenuTree& menu,
                                       MenuActivated activated) {
    require_main_thread("Platform::set_window_menu");
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (!child || !GTK_IS_BOX(child)) return make_error("the window has no place for a menu bar");
    GtkAccelGroup* accels = gtk_accel_group_new();
    GtkWidget* bar = gtk_menu_bar_new();
    const Building building{this, std::make_shared<MenuActivated>(std::move(activated)), window,
                            accels};
    keep_activated(bar, building.activated);
    g_signal_connect(bar, "button-release-event", G_CALLBACK(on_bar_release), nullptr);
    if (auto built = build_items(GTK_MENU_SHELL(bar), menu.items, building); !built) {
        gtk_widget_destroy(bar);
        g_object_unref(accels);
        return built;
    }
    if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBarKey))) {
        gtk_widget_destroy(old);
    }
    if (auto* old =
            static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), kMenuBarAccelsKey))) {
        gtk_window_remove_accel_group(window, old);
    }
    gtk_window_add_accel_group(window, accels);
    g_object_set_data_full(G_OBJECT(window), kMenuBarAccelsKey, accels, g_object_unref);
    g_object_set_data(G_OBJECT(window), kMenuBarKey, bar);
    gtk_box_pack_start(GTK_BOX(child), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(child), bar, 0);
    gtk_widget_show_all(bar);
    return {};
}

Result<void> GtkMenus::popup(GtkWindow* window, const MenuTree& tree,
                             std::optional<LogicalPosition> position, MenuActivated activated) {
    require_main_thread("Platform::popup_menu");
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk) return make_error("the window is not shown");
    GtkWidget* menu = gtk_menu_new();
    const Building building{this, std::make_shared<MenuActivated>(std::move(activated)), window,
                            nullptr};
    keep_activated(menu, building.activated);
    if (auto built = build_items(GTK_MENU_SHELL(menu), tree.items, building); !built) {
        g_object_ref_sink(menu);
        gtk_widget_destroy(menu);
        g_object_unref(menu);
        return built;
    }
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window), nullptr);
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_popup_done), nullptr);
    gtk_widget_show_all(menu);
    g_object_set_data(G_OBJECT(window), kPopupKey, menu);

    GdkDisplay* display = gdk_window_get_display(gdk);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    double x = 0, y = 0;
    if (position) {
        x = position->x;
        y = position->y;
    } else {
        gdk_window_get_device_position_double(gdk, pointer, &x, &y, nullptr);
    }
    // With no event in flight GTK has nothing to grab with: a synthesised
    // button press stands in for the click that would open a context menu.
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(gdk));
    event->button.send_event = TRUE;
    event->button.time = gtk_get_current_event_time();
    event->button.x = x;
    event->button.y = y;
    event->button.button = 3;
    gdk_event_set_device(event, pointer);
    const LogicalPosition at = within_window_limits(LogicalPosition{x, y});
    const GdkRectangle rect{static_cast<int>(at.x), static_cast<int>(at.y), 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, event);
    gdk_event_free(event);
    return {};
}

Result<bool> GtkMenus::update_window_menu(GtkWindow* window, const MenuTree& menu) {
    require_main_thread("Platform::update_window_menu");
    auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBarKey));
    if (!bar) return false;
    auto* accels =
        static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), kMenuBarAccelsKey));
    if (auto updated =
            update_items(GTK_MENU_SHELL(bar), menu.items, building_of(this, bar, window, accels));
        !updated) {
        return std::move(updated).error();
    }
    return true;
}

Result<bool> GtkMenus::update_popup(GtkWindow* window, const MenuTree& menu) {
    require_main_thread("Platform::update_popup");
    auto* popup = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kPopupKey));
    if (!popup) return false;
    if (auto updated = update_items(GTK_MENU_SHELL(popup), menu.items,
                                    building_of(this, popup, window, nullptr));
        !updated) {
        return std::move(updated).error();
    }
    // A menu that grew or shrank takes its new size where it is.
    gtk_menu_reposition(GTK_MENU(popup));
    return true;
}

}  // namespace vireo::platform::gtk
