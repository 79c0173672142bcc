#pragma once
// Menu objects read from what the page sends: item payloads, existing-item
// references, the creating options of `new`, and icons.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vireo/base/result.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/model/menu/menu_model.hpp"

namespace vireo::model::menu {

inline constexpr std::string_view kNoPayloadVariant =
    "data did not match any variant of untagged enum MenuItemPayloadKind";
inline constexpr std::string_view kNoIconVariant =
    "data did not match any variant of untagged enum Icon";

// What a build does: only read the payloads' shapes, so that a command can
// report a payload of no shape before it looks anything up (nothing is
// looked up in the table, added to it or registered, and no id is made), or
// make the objects.
enum class BuildPass { shapes_only, objects };

// What building items from payloads needs: the table items go into, and
// where handlers are registered.
struct Builder {
    ResourceTable& table;
    std::string app_name;
    // Registers the channel `handler` for clicks on the item with menu id `id`.
    std::function<Result<void>(const std::string& id, bridge::ChannelId handler)> register_handler;
    BuildPass pass = BuildPass::objects;
};

// An icon argument: a native icon name, an image's resource id, or an
// image as {"rgba", "width", "height"}. Fails with the Icon text, or with the
// invalid-id text for an id that holds no image. Without a table only the
// shape is read: an image's id is not looked up, and its icon has no pixels.
Result<platform::MenuIcon> decode_icon(const Json& value, const ResourceTable* table);

// An `items` element: an item payload or an existing-item reference. The
// members that only one payload shape has decide which it is: `items` a
// submenu, `item` a standard item, `checked` a check item, `icon` an icon
// item; anything else with a `text` a plain item. Errors are inner texts.
Result<std::shared_ptr<MenuItem>> build_item(const Json& value, const Builder& builder);

// A new object of `kind` from the creating options of `new`. Missing texts
// are empty; the error is an inner text.
Result<std::shared_ptr<MenuItem>> build_from_options(Kind kind, const Json& options,
                                                     const Builder& builder);

}  // namespace vireo::model::menu
