#pragma once
// The standard items and the default application menu.

#include <memory>
#include <string_view>

#include "vireo/platform/menu.hpp"

namespace vireo::model::menu {

class MenuItem;

// A standard item with its text and shortcut; `app_name` goes into the
// About, Hide and Quit texts.
std::shared_ptr<MenuItem> make_predefined(platform::StandardAction action,
                                          std::string_view app_name);

// The default application menu: application (titled `product_name`),
// File, Edit, View, Window and Help submenus.
std::shared_ptr<MenuItem> make_default_menu(std::string_view product_name, std::string_view version,
                                            std::string_view app_name);

}  // namespace vireo::model::menu
