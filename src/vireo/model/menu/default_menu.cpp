/*
 * Builds the standard menu items and, from them, the whole default application menu.
 * make_predefined gives an item its action, text and shortcut; make_default_menu calls it for each
 * leaf and wraps the results in submenus under one root. The result is a tree of shared MenuItem
 * objects that has not been put in a resource table, so their rid fields are still empty.
 */
#include "vireo/model/menu/default_menu.hpp"

#include <string>
#include <utility>
#include <vector>

#include "vireo/brand.hpp"
#include "vireo/model/menu/menu_model.hpp"
#include "vireo/model/menu/menu_text.hpp"

namespace vireo::model::menu {

using platform::Accelerator;
using platform::StandardAction;
using text::trim;

namespace {

Accelerator ctrl(std::string key, bool shift = false, bool alt = false) {
    return Accelerator{
        .shift = shift, .ctrl = true, .alt = alt, .super = false, .key = std::move(key)};
}

}  // namespace

std::shared_ptr<MenuItem> make_predefined(StandardAction action, std::string_view app_name) {
    auto item = std::make_shared<MenuItem>();
    item->kind = Kind::predefined;
    // Each call takes a fresh id, so two items with the same action are separate objects that can
    // be told apart by id.
    item->id = next_menu_id();
    item->action = action;
    const std::string name(app_name);
    switch (action) {
        case StandardAction::separator:
            // A separator keeps its empty text and has no accelerator; its kind and action are
            // what mark it.
            break;
        case StandardAction::about:
            // With an empty app_name the joined text would end in a blank, which trim is there to
            // remove; the Hide and Quit texts do the same.
            item->text = trim("About " + name);
            break;
        case StandardAction::services:
            item->text = "Services";
            break;
        case StandardAction::hide:
            item->text = trim("Hide " + name);
            item->accelerator = ctrl("H");
            break;
        case StandardAction::hide_others:
            item->text = "Hide Others";
            // The flags are shift, then alt, so this is Ctrl+Alt+H and stays distinct from the
            // Ctrl+H of Hide.
            item->accelerator = ctrl("H", false, true);
            break;
        case StandardAction::show_all:
            item->text = "Show All";
            break;
        case StandardAction::quit:
            item->text = trim("Quit " + name);
            item->accelerator = ctrl("Q");
            break;
        case StandardAction::close_window:
            item->text = "C&lose Window";
            item->accelerator = ctrl("W");
            break;
        case StandardAction::undo:
            item->text = "Undo";
            item->accelerator = ctrl("Z");
            break;
        case StandardAction::redo:
            item->text = "Redo";
            // Redo is Ctrl+Shift+Z, the undo key with the shift flag set.
            item->accelerator = ctrl("Z", true);
            break;
        case StandardAction::cut:
            item->text = "Cu&t";
            item->accelerator = ctrl("X");
            break;
        case StandardAction::copy:
            item->text = "&Copy";
            item->accelerator = ctrl("C");
            break;
        case StandardAction::paste:
            item->text = "&Paste";
            item->accelerator = ctrl("V");
            break;
        case StandardAction::select_all:
            item->text = "Select &All";
            item->accelerator = ctrl("A");
            break;
        case StandardAction::fullscreen:
            // Control and Command both land on Ctrl here, and Ctrl+F is the
            // page's find: the desktop's own full-screen key instead.
            item->text = "Toggle Full Screen";
            item->accelerator = Accelerator{.key = "F11"};
            break;
        case StandardAction::minimize:
            item->text = "&Minimize";
            item->accelerator = ctrl("M");
            break;
        case StandardAction::maximize:
            item->text = "Zoom";
            break;
    }
    return item;
}

std::shared_ptr<MenuItem> make_default_menu(std::string_view product_name, std::string_view version,
                                            std::string_view app_name) {
    // The default for id is evaluated anew on each call that omits it, so those submenus get
    // different ids. Window and Help pass fixed ids from brand instead, which lets them be found
    // by a known id.
    auto submenu = [](std::string text, std::vector<std::shared_ptr<MenuItem>> items,
                      std::string id = next_menu_id()) {
        auto item = std::make_shared<MenuItem>();
        item->kind = Kind::submenu;
        item->id = std::move(id);
        item->text = std::move(text);
        item->items = std::move(items);
        return item;
    };
    // The view is captured, not the characters, which is enough because the lambda is used only
    // while this function runs.
    auto standard = [app_name](StandardAction action) { return make_predefined(action, app_name); };
    auto about = standard(StandardAction::about);
    // The about details carry product_name, while the item's visible text was made from app_name,
    // so the two can differ.
    about->about.name = std::string(product_name);
    about->about.version = std::string(version);

    auto menu = std::make_shared<MenuItem>();
    menu->kind = Kind::menu;
    menu->id = next_menu_id();
    // List order is the order of the items in the menu. Close Window appears under both File and
    // Window as two objects, each from its own call. Help starts with no items.
    menu->items = {
        submenu(std::string(product_name),
                {about, standard(StandardAction::separator), standard(StandardAction::services),
                 standard(StandardAction::separator), standard(StandardAction::hide),
                 standard(StandardAction::hide_others), standard(StandardAction::separator),
                 standard(StandardAction::quit)}),
        submenu("File", {standard(StandardAction::close_window)}),
        submenu("Edit", {standard(StandardAction::undo), standard(StandardAction::redo),
                         standard(StandardAction::separator), standard(StandardAction::cut),
                         standard(StandardAction::copy), standard(StandardAction::paste),
                         standard(StandardAction::select_all)}),
        submenu("View", {standard(StandardAction::fullscreen)}),
        submenu("Window",
                {standard(StandardAction::minimize), standard(StandardAction::maximize),
                 standard(StandardAction::separator), standard(StandardAction::close_window)},
                std::string(brand::kWindowMenuId)),
        submenu("Help", {}, std::string(brand::kHelpMenuId)),
    };
    // By the counting in measure this is 27 entries (6 submenus holding 8, 1, 7, 1, 4 and 0 items)
    // and 2 levels, far below kMaxMenuEntries and kMaxMenuDepth.
    return menu;
}

}  // namespace vireo::model::menu
