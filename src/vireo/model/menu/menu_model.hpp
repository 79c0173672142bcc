#pragma once
// Menus and menu items the page (or the shell) builds: objects kept in the
// resource tables, referenced by whatever installs them. Everything here runs
// on the main thread; tables are only looked up from elsewhere.
//
// This header holds the objects alone. What reads them from page payloads
// (menu_payload.hpp), the platform's view of them (menu_tree.hpp), their
// size once drawn (menu_bounds.hpp), the standard items and the default menu
// (default_menu.hpp), shortcuts (accelerator.hpp) and icon names
// (icon_names.hpp) are each in a header of their own, so that a change to one
// recompiles only what uses it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/base/result.hpp"
#include "vireo/model/resource_table.hpp"
#include "vireo/platform/menu.hpp"

namespace vireo::model::menu {

using Json = nlohmann::json;
using resources::ResourceId;
using resources::ResourceTable;

inline constexpr std::string_view kUnexpectedKind = "unexpected menu item kind";

enum class Kind { menu, menu_item, predefined, submenu, check, icon };

// "Menu", "MenuItem", ...
std::string_view kind_name(Kind kind);
std::optional<Kind> kind_from_name(std::string_view name);
bool is_container(Kind kind);

// One menu object. Containers (menu, submenu) hold items; the rest is read
// according to the kind.
class MenuItem final : public resources::Resource {
public:
    MenuItem() = default;
    MenuItem(const MenuItem&) = default;
    MenuItem& operator=(const MenuItem&) = default;
    // A chain of submenus may nest deeper than a thread's stack could follow
    // (a page builds one with an append per level): the objects this one
    // alone holds are let go a level at a time, not by recursion.
    ~MenuItem() override;

    Kind kind = Kind::menu_item;
    std::string id;
    std::string text;  // "&" marks the mnemonic
    bool enabled = true;
    bool checked = false;
    std::optional<platform::Accelerator> accelerator;
    std::optional<platform::MenuIcon> icon;
    platform::StandardAction action = platform::StandardAction::separator;
    platform::AboutInfo about;
    std::vector<std::shared_ptr<MenuItem>> items;
    // The id it was last put in a table under.
    std::optional<ResourceId> rid;
};

// A fresh menu id for an object made without one.
std::string next_menu_id();

// Whether `node` is `root` or somewhere inside it.
bool contains(const MenuItem& root, const MenuItem* node);
// The item with menu id `id` inside `root` (root itself excluded), depth first.
std::shared_ptr<MenuItem> find_by_id(const MenuItem& root, std::string_view id);

// Puts `item` in the table (under its own rid if it is there already) and
// returns the rid.
Result<ResourceId> ensure_in_table(ResourceTable& table, const std::shared_ptr<MenuItem>& item);

// How an object is referred to in an answer: a menu as [rid, id], an item as
// [rid, id, kind].
enum class ReferenceForm { menu, item };

// The reference to `item` in `form`; the object is put in the table when it
// is not there.
Result<Json> reference(ResourceTable& table, const std::shared_ptr<MenuItem>& item,
                       ReferenceForm form);

// Adds items to a container at `position` (clamped to the end), refusing any
// that would put the container inside itself.
Result<void> insert_items(MenuItem& container, std::size_t position,
                          std::vector<std::shared_ptr<MenuItem>> items);

}  // namespace vireo::model::menu
