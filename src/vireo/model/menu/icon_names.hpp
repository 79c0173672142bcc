#pragma once
// The native icon names a page may give a menu item.

#include <optional>
#include <string_view>

namespace vireo::model::menu {

// A native icon name ("Add", "Folder", ...) as the freedesktop icon name of
// the same meaning, or nothing for an unknown name.
std::optional<std::string_view> freedesktop_icon_name(std::string_view native_name);

}  // namespace vireo::model::menu
