/*
 * Turns the JSON a page sends for menus into MenuItem objects and icons. build_item picks the kind
 * from the members present, build_from_options is told it, and both hand over to build, which
 * comes back to build_item through build_items for nested items. One code path serves both passes:
 * shapes_only stops after validation, while objects goes on to look up images, make ids, register
 * handlers and fill the builder's table. The readers report a wrong type by clearing a shared `ok`
 * flag, which build turns into the no-variant text; other failures return their own error.
 */
#include "vireo/model/menu/menu_payload.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "vireo/bridge/args.hpp"
#include "vireo/model/image.hpp"
#include "vireo/model/menu/accelerator.hpp"
#include "vireo/model/menu/default_menu.hpp"
#include "vireo/model/menu/icon_names.hpp"

namespace vireo::model::menu {

using platform::StandardAction;

namespace {

constexpr std::array<std::pair<std::string_view, StandardAction>, 17> kStandardNames{{
    {"Separator", StandardAction::separator},
    {"Copy", StandardAction::copy},
    {"Cut", StandardAction::cut},
    {"Paste", StandardAction::paste},
    {"SelectAll", StandardAction::select_all},
    {"Undo", StandardAction::undo},
    {"Redo", StandardAction::redo},
    {"Minimize", StandardAction::minimize},
    {"Maximize", StandardAction::maximize},
    {"Fullscreen", StandardAction::fullscreen},
    {"Hide", StandardAction::hide},
    {"HideOthers", StandardAction::hide_others},
    {"ShowAll", StandardAction::show_all},
    {"CloseWindow", StandardAction::close_window},
    {"Quit", StandardAction::quit},
    {"About", StandardAction::about},
    {"Services", StandardAction::services},
}};

// Absent and null both give nothing and leave `ok` alone; a wrong type also gives nothing but
// clears `ok`, so a caller must test the flag to tell the two apart. `ok` is never set back to
// true, which lets one flag gather the outcome of many reads.
std::optional<std::string> optional_string(const Json& object, std::string_view key, bool& ok) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Follows the same contract as optional_string; there is no conversion, so 1 or "true" clears
// `ok`.
std::optional<bool> optional_bool(const Json& object, std::string_view key, bool& ok) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_boolean()) {
        ok = false;
        return std::nullopt;
    }
    return found->get<bool>();
}

// Presence alone counts: a member whose value is null is still there, so {"icon": null} makes
// build_item choose the icon kind.
bool has(const Json& object, std::string_view key) { return object.contains(key); }

// The About metadata, with what the panel shows kept; nothing when its
// shape is wrong. Authors, comments, license and website are read for their
// type only.
std::optional<platform::AboutInfo> decode_about(const Json& value, const ResourceTable* table) {
    platform::AboutInfo about;
    // {"About": null} is accepted and means an About item without metadata.
    if (value.is_null()) return about;
    if (!value.is_object()) return std::nullopt;
    bool ok = true;
    about.name = optional_string(value, "name", ok);
    about.version = optional_string(value, "version", ok);
    about.short_version = optional_string(value, "shortVersion", ok);
    about.copyright = optional_string(value, "copyright", ok);
    about.credits = optional_string(value, "credits", ok);
    // The values are dropped, but a wrong type, such as a number under "license", still clears
    // `ok` and rejects the whole metadata.
    for (std::string_view unshown : {"comments", "license", "website", "websiteLabel"})
        static_cast<void>(optional_string(value, unshown, ok));
    if (auto authors = value.find("authors"); authors != value.end() && !authors->is_null()) {
        if (!authors->is_array()) return std::nullopt;
        for (const auto& author : *authors) {
            if (!author.is_string()) return std::nullopt;
        }
    }
    if (auto icon = value.find("icon"); icon != value.end() && !icon->is_null()) {
        auto decoded = decode_icon(*icon, table);
        // The metadata takes pixels only, so a native icon name is refused here although
        // decode_icon accepts it. The decoder's own error is dropped as well: the caller sees just
        // an empty result and reports the no-variant text.
        if (!decoded || !decoded->icon_name.empty()) return std::nullopt;
        about.icon_rgba = std::move(decoded->rgba);
        about.icon_width = decoded->width;
        about.icon_height = decoded->height;
    }
    if (!ok) return std::nullopt;
    return about;
}

// `about` stays at its defaults unless the payload was the {"About": metadata} form.
struct Standard {
    StandardAction action;
    platform::AboutInfo about;
};

// "Copy", ..., or {"About": metadata}.
std::optional<Standard> decode_standard(const Json& value, const ResourceTable* table) {
    if (value.is_string()) {
        const auto& name = value.get_ref<const std::string&>();
        // The match is exact and case-sensitive: "SelectAll" is found, "selectall" is not. A plain
        // "About" is found here too and carries no metadata.
        for (const auto& [text, action] : kStandardNames) {
            if (name == text) return Standard{action, {}};
        }
        return std::nullopt;
    }
    // The object must have About as its single member; {"About": null, "Copy": null} has size 2
    // and is refused.
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        auto about = decode_about(value.at("About"), table);
        if (!about) return std::nullopt;
        return Standard{StandardAction::about, std::move(*about)};
    }
    return std::nullopt;
}

// The table a build looks images up in; none when it reads shapes only.
const ResourceTable* lookup_table(const Builder& builder) {
    // The null result is what tells decode_icon to check an image id's form without looking it up.
    return builder.pass == BuildPass::objects ? &builder.table : nullptr;
}

// The last step of building an object: the item goes into the builder's table, and a failure there
// becomes the failure of the build. Nested items pass through here before the item that contains
// them.
Result<std::shared_ptr<MenuItem>> added(const Builder& builder, std::shared_ptr<MenuItem> item) {
    if (builder.pass == BuildPass::shapes_only) return item;
    auto rid = ensure_in_table(builder.table, item);
    if (!rid) return std::move(rid).error();
    return item;
}

// A bad icon: in an item payload it only means that the payload has no
// shape; in the creating options of `new`, whose kind is named, the icon's
// own failure.
Error icon_failure(bool payload, Error error) {
    return payload ? make_error(std::string(kNoPayloadVariant)) : std::move(error);
}

// The members every non-container item shares. `text_required` is false for
// the creating options of `new`.
Result<void> read_common(const Json& object, MenuItem& item, bool text_required, bool& ok) {
    // With `text_required`, a missing, null or non-string text clears `ok`. Without it, missing or
    // null leaves the item's default and only another type is wrong. The result returned is a
    // success in either case; failures travel through `ok`.
    auto text = object.find("text");
    if (text != object.end() && text->is_string()) {
        item.text = text->get<std::string>();
    } else if (text_required || (text != object.end() && !text->is_null())) {
        ok = false;
    }
    if (auto id = optional_string(object, "id", ok)) item.id = std::move(*id);
    if (auto enabled = optional_bool(object, "enabled", ok)) item.enabled = *enabled;
    return {};
}

// Fails in two ways: a non-string clears `ok`, while a string that does not parse returns the
// parser's own error. The caller therefore has to check both.
Result<void> read_accelerator(const Json& object, MenuItem& item, bool& ok) {
    if (auto text = optional_string(object, "accelerator", ok)) {
        auto accelerator = parse_accelerator(*text);
        if (!accelerator) return std::move(accelerator).error();
        item.accelerator = std::move(*accelerator);
    }
    return {};
}

// Only decodes the channel id. Registration waits in build until the item has its menu id and the
// whole shape is known to be right.
std::optional<bridge::ChannelId> read_handler(const Json& object, bool& ok) {
    auto found = object.find("handler");
    if (found == object.end() || found->is_null()) return std::nullopt;
    auto id = bridge::args::decode<bridge::ChannelId>(*found);
    if (!id) {
        ok = false;
        return std::nullopt;
    }
    return *id;
}

Result<std::vector<std::shared_ptr<MenuItem>>> build_items(const Json& value,
                                                           const Builder& builder) {
    std::vector<std::shared_ptr<MenuItem>> items;
    // Keeps the page's order and stops at the first bad element, whose error is passed up
    // unchanged. An empty array gives an empty list.
    for (const auto& element : value) {
        auto item = build_item(element, builder);
        if (!item) return std::move(item).error();
        items.push_back(std::move(item).value());
    }
    return items;
}

// Builds an object of `kind` from `object`; `payload` says whether it is an
// item payload (texts required) or the creating options of `new`.
Result<std::shared_ptr<MenuItem>> build(Kind kind, const Json& object, const Builder& builder,
                                        bool payload) {
    if (!object.is_object()) return make_error(std::string(kNoPayloadVariant));
    auto item = std::make_shared<MenuItem>();
    item->kind = kind;
    bool ok = true;
    std::optional<bridge::ChannelId> handler;
    // Handler and children are held aside here and attached only after all the shape checks have
    // passed.
    std::vector<std::shared_ptr<MenuItem>> children;
    switch (kind) {
        case Kind::menu:
        case Kind::submenu: {
            // A submenu has text, enabled state and an icon; a menu reads just `id` and `items`,
            // so other members given for it are ignored.
            if (kind == Kind::submenu) {
                if (auto r = read_common(object, *item, payload, ok); !r)
                    return std::move(r).error();
                if (auto icon = object.find("icon"); icon != object.end() && !icon->is_null()) {
                    auto decoded = decode_icon(*icon, lookup_table(builder));
                    if (!decoded) return icon_failure(payload, std::move(decoded).error());
                    item->icon = std::move(*decoded);
                }
            } else if (auto id = optional_string(object, "id", ok)) {
                item->id = std::move(*id);
            }
            auto items = object.find("items");
            if (items == object.end() || items->is_null()) {
                // A payload must have an array here, so {"items": null} is chosen as a submenu by
                // build_item and then refused. For the options of `new`, missing or null means no
                // children.
                if (payload) ok = false;
            } else if (!items->is_array()) {
                ok = false;
            } else if (ok) {
                // Reached only while `ok` still holds: building children in the objects pass adds
                // them to the table and registers their handlers, which must not happen for a
                // parent already known to be malformed.
                auto built = build_items(*items, builder);
                if (!built) return std::move(built).error();
                children = std::move(built).value();
            }
            break;
        }
        // Reads `item` and `text` only. The blank `item` made above serves just as the result of
        // the shapes pass; in the objects pass make_predefined supplies the real object.
        case Kind::predefined: {
            auto name = object.find("item");
            if (name == object.end()) return make_error(std::string(kNoPayloadVariant));
            auto standard = decode_standard(*name, lookup_table(builder));
            if (!standard) return make_error(std::string(kNoPayloadVariant));
            auto text = optional_string(object, "text", ok);
            if (!ok) return make_error(std::string(kNoPayloadVariant));
            if (builder.pass == BuildPass::shapes_only) return item;
            auto made = make_predefined(standard->action, builder.app_name);
            made->about = std::move(standard->about);
            // A text from the page replaces the one make_predefined gave; without one that text
            // stays.
            if (text) made->text = std::move(*text);
            return added(builder, std::move(made));
        }
        case Kind::check:
        case Kind::icon:
        case Kind::menu_item: {
            if (auto r = read_common(object, *item, payload, ok); !r) return std::move(r).error();
            handler = read_handler(object, ok);
            if (kind == Kind::check) {
                // A payload needs a real boolean, so {"checked": null} is refused there; in the
                // options of `new`, missing or null keeps the item's default.
                auto checked = object.find("checked");
                if (checked != object.end() && checked->is_boolean()) {
                    item->checked = checked->get<bool>();
                } else if (payload || (checked != object.end() && !checked->is_null())) {
                    ok = false;
                }
            }
            if (kind == Kind::icon) {
                if (auto icon = object.find("icon"); icon != object.end() && !icon->is_null()) {
                    auto decoded = decode_icon(*icon, lookup_table(builder));
                    if (!decoded) return icon_failure(payload, std::move(decoded).error());
                    item->icon = std::move(*decoded);
                }
            }
            // Shape errors have to win over accelerator errors, so `ok` is tested before the
            // accelerator is parsed. A payload with a numeric text and an unparsable accelerator
            // reports the no-variant text, not the parser's.
            if (!ok) return make_error(std::string(kNoPayloadVariant));
            if (auto r = read_accelerator(object, *item, ok); !r) return std::move(r).error();
            break;
        }
    }
    // Catches what the menu and submenu branch gathered, and an accelerator that was not a string.
    if (!ok) return make_error(std::string(kNoPayloadVariant));
    // Everything below changes state outside the item, so the shapes pass has to leave before it.
    if (builder.pass == BuildPass::shapes_only) return item;
    // Must come before registration, because the handler is registered under this id. An id the
    // page gave is kept.
    if (item->id.empty()) item->id = next_menu_id();
    item->items = std::move(children);
    // An unset `register_handler` is allowed: the handler is then ignored. A failed registration
    // ends the build before the item reaches the table.
    if (handler && builder.register_handler) {
        if (auto registered = builder.register_handler(item->id, *handler); !registered) {
            return std::move(registered).error();
        }
    }
    return added(builder, std::move(item));
}

}  // namespace

// The JSON type alone selects the form: string, integer or object. A fraction such as 1.5, an
// array, a boolean or null falls through to the Icon error at the end.
Result<platform::MenuIcon> decode_icon(const Json& value, const ResourceTable* table) {
    platform::MenuIcon icon;
    if (value.is_string()) {
        auto name = freedesktop_icon_name(value.get_ref<const std::string&>());
        if (!name) return make_error(std::string(kNoIconVariant));
        // Stores the name the lookup returned, not the one the page sent.
        icon.icon_name = std::string(*name);
        return icon;
    }
    if (value.is_number_unsigned() || value.is_number_integer()) {
        auto rid = bridge::args::decode<ResourceId>(value);
        if (!rid) return make_error(std::string(kNoIconVariant));
        // An icon without name or pixels is the success value of the shapes pass; callers there
        // use it only as a sign that the form was right.
        if (!table) return icon;
        // Failures from these two calls keep their own text, since the shape was right and the
        // image itself is the trouble.
        auto pixels = image::rgba(*table, *rid);
        if (!pixels) return std::move(pixels).error();
        auto size = image::size(*table, *rid);
        if (!size) return std::move(size).error();
        icon.rgba = std::move(*pixels);
        icon.width = size->width;
        icon.height = size->height;
        return icon;
    }
    if (value.is_object()) {
        auto rgba = value.find("rgba");
        auto width = value.find("width");
        auto height = value.find("height");
        if (rgba == value.end() || width == value.end() || height == value.end()) {
            return make_error(std::string(kNoIconVariant));
        }
        auto pixels = bridge::args::decode<std::vector<std::uint8_t>>(*rgba);
        auto w = bridge::args::decode<std::uint32_t>(*width);
        auto h = bridge::args::decode<std::uint32_t>(*height);
        if (!pixels || !w || !h) return make_error(std::string(kNoIconVariant));
        // Four bytes per pixel: a 16 by 16 image must come with exactly 1024 bytes, neither more
        // nor fewer.
        if (pixels->size() != std::uint64_t{*w} * *h * 4)
            return make_error(std::string(kNoIconVariant));
        icon.rgba = std::move(*pixels);
        icon.width = *w;
        icon.height = *h;
        return icon;
    }
    return make_error(std::string(kNoIconVariant));
}

Result<std::shared_ptr<MenuItem>> build_item(const Json& value, const Builder& builder) {
    if (value.is_array()) {
        // [rid, kind]: an object the page has already.
        if (value.size() != 2) return make_error(std::string(kNoPayloadVariant));
        auto rid = bridge::args::decode<ResourceId>(value[0]);
        if (!rid || !value[1].is_string()) return make_error(std::string(kNoPayloadVariant));
        auto kind = kind_from_name(value[1].get_ref<const std::string&>());
        if (!kind) return make_error(std::string(kNoPayloadVariant));
        // What the reference names is looked up when the objects are made.
        if (builder.pass == BuildPass::shapes_only) return std::make_shared<MenuItem>();
        // A whole menu is refused as an item, with its own error kind, before the table is
        // consulted. The shapes pass lets it through.
        if (*kind == Kind::menu) {
            return make_error(std::string(kUnexpectedKind), ErrorKind::refused_object);
        }
        // An unknown id, an object of another type and an item of another kind all give the same
        // error: naming a check item with id 7 as a submenu yields "The resource id 7 is invalid."
        auto item = builder.table.get_as<MenuItem>(*rid);
        if (!item || item->kind != *kind)
            return make_error(resources::invalid_id_text(*rid), ErrorKind::invalid_resource);
        // The existing object itself is shared, not copied, so a change to it is seen by whoever
        // else holds it.
        return item;
    }
    if (!value.is_object()) return make_error(std::string(kNoPayloadVariant));
    // The order of these tests decides when several members are present: with both `items` and
    // `checked` the payload is a submenu and `checked` is ignored.
    if (has(value, "items")) return build(Kind::submenu, value, builder, true);
    if (has(value, "item")) return build(Kind::predefined, value, builder, true);
    if (has(value, "checked")) return build(Kind::check, value, builder, true);
    if (has(value, "icon")) return build(Kind::icon, value, builder, true);
    return build(Kind::menu_item, value, builder, true);
}

Result<std::shared_ptr<MenuItem>> build_from_options(Kind kind, const Json& options,
                                                     const Builder& builder) {
    // Null options are read as an empty object; it is static so that the reference below never
    // dangles.
    static const Json kEmpty = Json::object();
    const Json& object = options.is_null() ? kEmpty : options;
    // The kind is already named here, so a missing `item` gets a precise text instead of the
    // no-variant one build would give. A null `item` passes this test and is refused in build.
    if (kind == Kind::predefined && !object.contains("item")) {
        return make_error("missing field `item`");
    }
    return build(kind, object, builder, false);
}

}  // namespace vireo::model::menu
