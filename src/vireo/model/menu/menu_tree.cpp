/*
 * Turns a live MenuItem hierarchy into platform values: snapshot takes the root's id and children,
 * and entry_of converts one item, calling itself for nested ones.
 */
#include "vireo/model/menu/menu_tree.hpp"

#include "vireo/model/menu/menu_model.hpp"

namespace vireo::model::menu {

namespace {

platform::MenuEntry entry_of(const MenuItem& item) {
    platform::MenuEntry entry;
    entry.id = item.id;
    entry.text = item.text;
    entry.enabled = item.enabled;
    entry.checked = item.checked;
    entry.accelerator = item.accelerator;
    entry.icon = item.icon;
    entry.action = item.action;
    entry.about = item.about;
    // The members above are filled for every kind; only the entry's kind and children depend on
    // this switch.
    switch (item.kind) {
        case Kind::menu:
        case Kind::submenu:
            entry.kind = platform::MenuEntry::Kind::submenu;
            // Depth-first and in order; the list must hold no null pointers.
            for (const auto& child : item.items) entry.items.push_back(entry_of(*child));
            break;
        case Kind::menu_item:
            entry.kind = platform::MenuEntry::Kind::normal;
            break;
        case Kind::check:
            entry.kind = platform::MenuEntry::Kind::check;
            break;
        case Kind::icon:
            entry.kind = platform::MenuEntry::Kind::icon;
            break;
        case Kind::predefined:
            entry.kind = platform::MenuEntry::Kind::standard;
            break;
    }
    return entry;
}

}  // namespace

// Only the root's id is kept; its own text, icon and enabled state have no place in the tree.
platform::MenuTree snapshot(const MenuItem& menu) {
    platform::MenuTree tree;
    tree.id = menu.id;
    for (const auto& item : menu.items) tree.items.push_back(entry_of(*item));
    return tree;
}

}  // namespace vireo::model::menu
