#pragma once
// The platform's view of a menu object: a plain tree of values, taken anew
// whenever the shell hands the platform a menu or a change to one.

#include "vireo/platform/menu.hpp"

namespace vireo::model::menu {

class MenuItem;

// The platform's view of a menu (or of a submenu, as a menu of its own).
platform::MenuTree snapshot(const MenuItem& menu);

}  // namespace vireo::model::menu
