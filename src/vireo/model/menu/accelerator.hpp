#pragma once
// Shortcut texts ("CmdOrCtrl+Shift+Z") as keys with their modifiers.

#include <string_view>

#include "vireo/base/result.hpp"
#include "vireo/platform/menu.hpp"

namespace vireo::model::menu {

// Parses a shortcut text; the failure says what was wrong with it.
Result<platform::Accelerator> parse_accelerator(std::string_view text);

}  // namespace vireo::model::menu
