#pragma once
// How large a menu is once drawn. A menu object may hold the same submenu in
// many places, and the platform draws every place as entries of their own:
// a small request can describe a tree of millions of entries. What an
// installed menu expands to is therefore measured, from the objects and
// without building the tree, before the platform is handed it.

#include <cstddef>
#include <string>

#include "vireo/base/result.hpp"

namespace vireo::model::menu {

class MenuItem;

// The most entries one installed menu may draw, counted once per place they
// are shown. A GTK menu item costs about 2 KB and tens of microseconds to
// build, so this many is some 20 MB and a few tens of milliseconds at worst,
// and it is still far more than anyone can read in a menu.
inline constexpr std::size_t kMaxMenuEntries = 10'000;
// The most levels of submenus one installed menu may nest, the menu's own
// items being the first. Each level opens as a window of its own beside the
// last; a few levels fill a screen, and sixteen leaves room for any real menu.
inline constexpr std::size_t kMaxMenuDepth = 16;

// The entries below a menu object, counted once per place they would be
// drawn, and the levels of items it nests (0 for no items). Each object is
// visited once however often it is shared, and both counts stop just past
// their limit, so measuring costs no more than the objects themselves.
struct Expansion {
    std::size_t entries = 0;
    std::size_t depth = 0;
};
Expansion measure(const MenuItem& menu);

// The failure texts of a menu past the limits.
std::string too_many_entries_text();
std::string too_deep_text();

// Nothing when `menu` is within the limits, else the failure naming the
// first limit it passes.
Result<void> check_expansion(const MenuItem& menu);

}  // namespace vireo::model::menu
