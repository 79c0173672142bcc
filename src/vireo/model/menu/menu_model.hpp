#pragma once
// Menus and menu items the page (or the shell) builds: objects kept in the
// resource tables, referenced by whatever installs them. Everything here runs
// on the main thread; tables are only looked up from elsewhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/base/result.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/model/resource_table.hpp"
#include "vireo/platform/menu.hpp"

namespace vireo::model::menu {

using Json = nlohmann::json;
using resources::ResourceId;
using resources::ResourceTable;

inline constexpr std::string_view kNoPayloadVariant =
    "data did not match any variant of untagged enum MenuItemPayloadKind";
inline constexpr std::string_view kNoIconVariant =
    "data did not match any variant of untagged enum Icon";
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

// The platform's view of a menu (or of a submenu, as a menu of its own).
platform::MenuTree snapshot(const MenuItem& menu);

// A standard item with its text and shortcut; `app_name` goes into the
// About, Hide and Quit texts.
std::shared_ptr<MenuItem> make_predefined(platform::StandardAction action,
                                          std::string_view app_name);

// The default application menu: application (titled `product_name`),
// File, Edit, View, Window and Help submenus.
std::shared_ptr<MenuItem> make_default_menu(std::string_view product_name, std::string_view version,
                                            std::string_view app_name);

// Parses a shortcut text ("CmdOrCtrl+Shift+Z"); the failure says what was
// wrong with it.
Result<platform::Accelerator> parse_accelerator(std::string_view text);

// A native icon name ("Add", "Folder", ...) as the freedesktop icon name of
// the same meaning, or nothing for an unknown name.
std::optional<std::string_view> freedesktop_icon_name(std::string_view native_name);

// What building items from payloads needs: the table items go into, and
// where handlers are registered.
struct Builder {
    ResourceTable& table;
    std::string app_name;
    // Registers the channel `handler` for clicks on the item with menu id `id`.
    std::function<void(const std::string& id, bridge::ChannelId handler)> register_handler;
};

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

// An icon argument: a native icon name, an image's resource id, or an
// image as {"rgba", "width", "height"}. Fails with the Icon text, or with the
// invalid-id text for an id that holds no image.
Result<platform::MenuIcon> decode_icon(const Json& value, const ResourceTable& table);

// An `items` element: an item payload or an existing-item reference. The
// members that only one payload shape has decide which it is: `items` a
// submenu, `item` a standard item, `checked` a check item, `icon` an icon
// item; anything else with a `text` a plain item. Errors are inner texts.
Result<std::shared_ptr<MenuItem>> build_item(const Json& value, const Builder& builder);

// A new object of `kind` from the creating options of `new`. Missing texts
// are empty; the error is an inner text.
Result<std::shared_ptr<MenuItem>> build_from_options(Kind kind, const Json& options,
                                                     const Builder& builder);

// Adds items to a container at `position` (clamped to the end), refusing any
// that would put the container inside itself.
Result<void> insert_items(MenuItem& container, std::size_t position,
                          std::vector<std::shared_ptr<MenuItem>> items);

}  // namespace vireo::model::menu
