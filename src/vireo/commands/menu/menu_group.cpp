// The menu group: menus and items the page builds in its web view's resource
// table, installed as the application's or a window's menu, or shown as a
// context menu. Clicks reach the page over the channels given as handlers.

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "vireo/commands/groups.hpp"
#include "vireo/commands/target.hpp"
#include "vireo/model/menu/accelerator.hpp"
#include "vireo/model/menu/menu_model.hpp"
#include "vireo/model/menu/menu_payload.hpp"
#include "vireo/shell/menus.hpp"

namespace vireo::commands {

namespace resources = model::resources;
namespace menu = model::menu;

namespace {

using menu::Kind;
using menu::MenuItem;
using MenuPtr = std::shared_ptr<MenuItem>;

// A position given in points or in device pixels.
struct MenuPosition {
    // When true, x and y are device pixels and popup divides them by the window's scale factor;
    // when false they are points and are used as they are.
    bool physical = false;
    double x = 0, y = 0;
};

}  // namespace
}  // namespace vireo::commands

namespace vireo::bridge::args {

// The specialisations have to be declared before the first call.arg that needs them, which is why
// the commands namespace closes above and opens again below.
template <>
struct Decoder<model::menu::Kind> {
    static Result<model::menu::Kind> decode(const Json& value) {
        // The type is tested first because get_ref throws on a value that is not a string, while
        // callers expect a Result.
        if (!value.is_string()) return invalid_type(value, "a string");
        const auto& name = value.get_ref<const std::string&>();
        if (auto kind = model::menu::kind_from_name(name)) return *kind;
        return make_error(
            "unknown variant `" + name +
            "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`");
    }
};

// Reads a position written as an object with one member, whose name says the unit. {"Logical":
// {"x": 10.5, "y": 20}} gives physical false, x 10.5, y 20; {"Physical": {"x": 300, "y": 200}}
// gives physical true, x 300, y 200.
template <>
struct Decoder<commands::MenuPosition> {
    static Result<commands::MenuPosition> decode(const Json& value) {
        if (!value.is_object()) return invalid_type(value, "enum Position");
        // With exactly one member, begin() below is valid and there is no question of which unit
        // counts. An empty object has size 0 and stops here.
        if (value.size() != 1) {
            return make_error("invalid length " + std::to_string(value.size()) +
                              ", expected a map with one member, `Physical` or `Logical`");
        }
        const auto member = value.begin();
        const bool physical = member.key() == "Physical";
        // The names are compared exactly, so "physical" in lower case is an unknown variant.
        if (!physical && member.key() != "Logical") {
            return make_error("unknown variant `" + member.key() +
                              "`, expected `Physical` or `Logical`");
        }
        if (!member.value().is_object()) return invalid_type(member.value(), "struct Position");
        // For the physical form these are only placeholders, filled in below from whole numbers.
        // Reading the members as doubles here would let a failure of the wrong type come first.
        Result<double> x = physical ? Result<double>(0.0) : field<double>(member.value(), "x");
        Result<double> y = physical ? Result<double>(0.0) : field<double>(member.value(), "y");
        if (physical) {
            // Device pixels are read as signed 32-bit integers, so negative positions can be
            // given. Every such integer fits a double exactly, so the assignments below lose
            // nothing.
            auto px = field<std::int32_t>(member.value(), "x");
            if (!px) return std::move(px).error();
            auto py = field<std::int32_t>(member.value(), "y");
            if (!py) return std::move(py).error();
            x = *px;
            y = *py;
        }
        // Only the logical form can fail here, as the physical one has already returned its own
        // errors. A bad x is reported before a bad y.
        if (!x) return std::move(x).error();
        if (!y) return std::move(y).error();
        // Integers from the physical form are finite by nature; the test is there for logical
        // values, which go on into the position of the popup.
        if (auto finite_x = finite(*x); !finite_x) return std::move(finite_x).error();
        if (auto finite_y = finite(*y); !finite_y) return std::move(finite_y).error();
        return commands::MenuPosition{physical, *x, *y};
    }
};

}  // namespace vireo::bridge::args

namespace vireo::commands {

namespace {

// Gives out shared ownership, so that a worker command can carry the table into the callback it
// hands to target::ask and still have it there when the callback runs.
Result<std::shared_ptr<resources::ResourceTable>> table_of(const Call& call) {
    auto table = call.app().resources().webview(call.webview_label());
    if (!table) return make_error("webview not found");
    return table;
}

// Failures of the payload readers are argument failures of `key`; a bad
// resource id, a refused kind or a full table is reported as it is.
Error payload_failure(const Call& call, std::string_view key, Error error) {
    // These kinds tell the page about an object or a limit, not about how the argument was
    // written, so both their kind and their text are kept.
    if (error.kind == ErrorKind::invalid_resource || error.kind == ErrorKind::refused_object ||
        error.kind == ErrorKind::over_limit) {
        return error;
    }
    // Only the message survives here: it is wrapped in text naming the key and the command, and
    // the kind of the original error is dropped.
    return make_error(bridge::args::failure_text(key, call.command(), error.message));
}

// Ties a builder to the calling web view: objects go with its table, and handlers named in a
// payload become channels back to it. The default pass makes real objects; callers ask for
// shapes_only when they want just the errors.
menu::Builder builder_for(Call& call, resources::ResourceTable& table,
                          menu::BuildPass pass = menu::BuildPass::objects) {
    // The callback below captures a pointer to the application and copies of the strings, not the
    // call, so it does not depend on the call object or on these locals.
    shell::App* app = &call.app();
    const std::string webview = call.webview_label();
    const std::string origin = call.invocation().origin.origin();
    return menu::Builder{
        table, app->menus().app_name(),
        [app, webview, origin](const std::string& id, bridge::ChannelId handler) {
            // The channel is bound to the label and origin of the page that sent the payload, so
            // clicks on the item are reported to that page.
            return app->menus().register_handler(
                id, bridge::Channel(app->channel_context(), webview, handler.value, origin));
        },
        pass};
}

// Reads the shape of each payload of `key` without looking anything up: a
// payload of no shape is an argument failure there, before the command's own
// object is looked up.
Result<void> check_shapes(Call& call, std::string_view key, const std::vector<Json>& payloads) {
    // The table is needed even for this pass, because a builder cannot be made without one.
    auto table = table_of(call);
    if (!table) return std::move(table).error();
    const menu::Builder shapes = builder_for(call, **table, menu::BuildPass::shapes_only);
    for (const Json& payload : payloads) {
        // The item itself is thrown away; only whether it could be read matters. The first bad
        // payload ends the loop, so later ones are not reported.
        if (auto item = menu::build_item(payload, shapes); !item)
            return payload_failure(call, key, std::move(item).error());
    }
    return {};
}

// The object under `rid` in the caller's table, when it is of `kind`.
Result<MenuPtr> lookup(const Call& call, resources::ResourceId rid, Kind kind) {
    auto table = table_of(call);
    if (!table) return std::move(table).error();
    // An empty result and an item of another kind get the same error. If rid 7 holds a check item
    // and the page asks for it as a Submenu, the answer is that 7 is an invalid id, not what it
    // really is.
    auto item = (*table)->get_as<MenuItem>(rid);
    if (!item || item->kind != kind)
        return make_error(resources::invalid_id_text(rid), ErrorKind::invalid_resource);
    return item;
}

// The object a menu command names by `rid` and `kind`, as read. A command
// reads every argument, in its order, before it looks the object up, so that
// its argument failures come in that order.
struct Target {
    resources::ResourceId rid;
    Kind kind;
};

// Does no lookup, so commands can read their remaining arguments between this and find. The rid is
// read first and so is the first to be reported.
Result<Target> read_target(const Call& call) {
    auto rid = call.arg<resources::ResourceId>("rid");
    if (!rid) return std::move(rid).error();
    auto kind = call.arg<Kind>("kind");
    if (!kind) return std::move(kind).error();
    return Target{*rid, *kind};
}

// The object `target` names, refusing kinds outside `accepted`.
Result<MenuPtr> find(const Call& call, const Target& target, std::initializer_list<Kind> accepted) {
    // The lookup comes before the test of the kind. A rid that does not match its stated kind is
    // therefore an invalid resource, while a real object of a kind the command does not take is a
    // refused object.
    auto item = lookup(call, target.rid, target.kind);
    if (!item) return item;
    if (std::find(accepted.begin(), accepted.end(), target.kind) == accepted.end()) {
        return make_error(std::string(menu::kUnexpectedKind), ErrorKind::refused_object);
    }
    return item;
}

// Menu and Submenu are the kinds treated as holding items; commands that change or list items, and
// popup, go through here.
Result<MenuPtr> find_container(const Call& call, const Target& target) {
    return find(call, target, {Kind::menu, Kind::submenu});
}

// Every kind the decoder knows except Menu. The list has static storage, so it can be handed to
// find again and again.
constexpr std::initializer_list<Kind> kWithText = {Kind::menu_item, Kind::predefined, Kind::submenu,
                                                   Kind::check, Kind::icon};
// As above but without the predefined items, whose enabled state cannot be read or set through
// these commands.
constexpr std::initializer_list<Kind> kWithEnabled = {Kind::menu_item, Kind::submenu, Kind::check,
                                                      Kind::icon};

// Rebuilds installed menus after a change.
Outcome changed(Call& call) {
    // Commands store the new value in the model first and end with this call; null is what the
    // page gets on success.
    if (auto refreshed = call.app().menus().refresh(); !refreshed)
        return std::move(refreshed).error();
    return nullptr;
}

// Where `append`, `prepend` and `insert` put their items.
enum class Placement { end, start, at_position };

// Works in a fixed order: read the arguments, check the payload shapes, find the container, build
// all items, insert them, test the installed menus, then refresh. Errors in the arguments come
// before errors about objects, and the container is not touched until every item exists.
Outcome add_items(Call& call, Placement placement) {
    auto target = read_target(call);
    if (!target) return std::move(target).error();
    auto items = call.arg<std::vector<Json>>("items");
    if (!items) return std::move(items).error();
    // Stays 0 for Placement::start, which therefore needs no branch of its own.
    std::size_t position = 0;
    if (placement == Placement::at_position) {
        auto given = call.arg<std::size_t>("position");
        if (!given) return std::move(given).error();
        position = *given;
    }
    // A first pass over all payloads, so that a malformed third item is found before the first two
    // have been made or their handlers registered.
    if (auto shapes = check_shapes(call, "items", *items); !shapes)
        return std::move(shapes).error();
    auto container = find_container(call, *target);
    if (!container) return std::move(container).error();
    // The end is known only once the container has been found, so this cannot move up to where the
    // other positions are set.
    if (placement == Placement::end) position = (*container)->items.size();
    auto table = table_of(call);
    if (!table) return std::move(table).error();
    const menu::Builder builder = builder_for(call, **table);
    std::vector<MenuPtr> built;
    // Items are collected outside the container. If one fails, for instance on a full table, the
    // function returns with the container's list unchanged.
    for (const Json& payload : *items) {
        auto item = menu::build_item(payload, builder);
        if (!item) return payload_failure(call, "items", std::move(item).error());
        built.push_back(std::move(item).value());
    }
    // Where the items land, the position clamped as insert_items does, so
    // that a change the installed menus cannot take is taken back exactly.
    position = std::min(position, (*container)->items.size());
    // Taken before the move below, after which the size of built can no longer be relied on; the
    // rollback needs this number.
    const std::size_t count = built.size();
    if (auto inserted = menu::insert_items(**container, position, std::move(built)); !inserted) {
        return std::move(inserted).error();
    }
    // The test runs with the new items in place and before any refresh. On failure they are cut
    // out again: with 3 items held, 2 new ones and a requested position of 10, the position is
    // clamped to 3 and the range from 3 up to 5 is erased, leaving the first 3.
    if (auto fits = call.app().menus().check_installed(); !fits) {
        auto& held = (*container)->items;
        // The iterator is made afresh, since the insertion may have moved the vector's storage.
        const auto first = held.begin() + static_cast<std::ptrdiff_t>(position);
        held.erase(first, first + static_cast<std::ptrdiff_t>(count));
        return std::move(fits).error();
    }
    return changed(call);
}

// Tells three cases apart: no menu gives JSON null, a menu gives its reference, and an empty
// optional means no reference could be made. Callers turn the last into an error, so null in an
// answer means there was no earlier menu.
std::optional<Json> reference_or_null(resources::ResourceTable& table, const MenuPtr& menu) {
    if (!menu) return Json(nullptr);
    auto ref = menu::reference(table, menu, menu::ReferenceForm::menu);
    if (!ref) return std::nullopt;
    return *ref;
}

}  // namespace

// The four worker commands are the ones that finish in target::ask, which hands their callback a
// window entry. The others read and change the menu model directly on the main thread, so a new
// command that touches items should follow the same split.
Table menu_group() {
    return {
        {"new", RunsOn::main,
         [](Call& call) -> Outcome {
             auto kind = call.arg<Kind>("kind");
             if (!kind) return std::move(kind).error();
             auto options = call.arg<std::optional<Json>>("options");
             if (!options) return std::move(options).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             // Missing options become JSON null, so both passes below work on the same value
             // whether or not the page sent any.
             const Json given = options->value_or(Json(nullptr));
             // A trial pass, so that bad options are reported before a bad handler and before an
             // object has been made.
             if (auto shape = menu::build_from_options(
                     *kind, given, builder_for(call, **table, menu::BuildPass::shapes_only));
                 !shape) {
                 return payload_failure(call, "options", std::move(shape).error());
             }
             std::optional<bridge::Channel> handler;
             // Reading the handler as optional JSON only tells whether one was given; the channel
             // is then read by channel_argument. An empty optional goes past both branches and the
             // item simply has no handler.
             if (auto handler_arg = call.arg<std::optional<Json>>("handler");
                 handler_arg && *handler_arg) {
                 auto channel = bridge::channel_argument(call.command(), call.invocation(),
                                                         "handler", call.app().channel_context());
                 if (!channel) return std::move(channel).error();
                 handler = std::move(*channel);
             } else if (!handler_arg) {
                 return std::move(handler_arg).error();
             }
             // The real pass comes after the handler was read, so a malformed handler leaves no
             // object behind in the table.
             auto item = menu::build_from_options(*kind, given, builder_for(call, **table));
             if (!item) return payload_failure(call, "options", std::move(item).error());
             if (handler) {
                 // Registration needs the id of the item, which exists only after the build. This
                 // is also why a failure here has to take the object out of the table again.
                 auto registered =
                     call.app().menus().register_handler((*item)->id, std::move(*handler));
                 if (!registered) {
                     // Made for nothing: it goes again.
                     static_cast<void>((*table)->take(*(*item)->rid));
                     return std::move(registered).error();
                 }
             }
             // The page gets a pair: the resource id it uses in later commands and the item's own
             // id.
             return Json::array({*(*item)->rid, (*item)->id});
         }},
        {"create_default", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             shell::App& app = call.app();
             // The menu is made inside the callback, under the caller's own label. The window
             // entry is not used; the callback needs only the application and its captured copy of
             // the table pointer.
             return target::ask(call, call.webview_label(), "webview not found",
                                [&app, table = *table](shell::WindowEntry&) -> Result<Json> {
                                    return menu::reference(*table, app.menus().make_default(),
                                                           menu::ReferenceForm::menu);
                                });
         }},
        {"append", RunsOn::main,
         [](Call& call) -> Outcome { return add_items(call, Placement::end); }},
        {"prepend", RunsOn::main,
         [](Call& call) -> Outcome { return add_items(call, Placement::start); }},
        {"insert", RunsOn::main,
         [](Call& call) -> Outcome { return add_items(call, Placement::at_position); }},
        {"remove", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto reference = call.arg<Json>("item");
             if (!reference) return std::move(reference).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             const Json& ref = *reference;
             // The item is named by a pair of rid and kind. [12, "Check"] passes this test, while
             // [12] and [12, 3] are reported as not being a tuple of size 2. The test also makes
             // the indexing below valid.
             if (!ref.is_array() || ref.size() != 2 || !ref[1].is_string()) {
                 return make_error(bridge::args::failure_text(
                     "item", call.command(),
                     bridge::args::invalid_type(ref, "a tuple of size 2").message));
             }
             // These decoders know nothing of the argument they work for, so their messages are
             // wrapped with the key and the command by hand.
             auto rid = bridge::args::decode<resources::ResourceId>(ref[0]);
             if (!rid)
                 return make_error(
                     bridge::args::failure_text("item", call.command(), rid.error().message));
             auto kind = bridge::args::decode<Kind>(ref[1]);
             if (!kind)
                 return make_error(
                     bridge::args::failure_text("item", call.command(), kind.error().message));
             auto container = find_container(call, *target);
             if (!container) return std::move(container).error();
             // A Menu is refused as an item before its rid is looked up, so even an unknown rid
             // gives the refused-object error when the kind is Menu.
             if (*kind == Kind::menu)
                 return make_error(std::string(menu::kUnexpectedKind), ErrorKind::refused_object);
             auto item = lookup(call, *rid, *kind);
             if (!item) return std::move(item).error();
             auto& items = (*container)->items;
             // Compares shared pointers, that is, the objects themselves and not their ids:
             // another item with the same id does not match. If the container holds the object
             // twice, the first place is taken.
             auto found = std::find(items.begin(), items.end(), *item);
             if (found == items.end())
                 return make_error("menu error: the item is not in this menu");
             // Drops only the container's hold on the item. Its entry in the resource table is
             // left alone, so the page can still use the rid.
             items.erase(found);
             return changed(call);
         }},
        {"remove_at", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto position = call.arg<std::size_t>("position");
             if (!position) return std::move(position).error();
             auto container = find_container(call, *target);
             if (!container) return std::move(container).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             auto& items = (*container)->items;
             // A position past the end is answered with null and not with an error. With 3 items,
             // 0 to 2 remove something and 3 does nothing, so no refresh is needed either.
             if (*position >= items.size()) return nullptr;
             // This copy keeps the item alive once the container lets go of it, for the reference
             // made below.
             MenuPtr removed = items[*position];
             items.erase(items.begin() + static_cast<std::ptrdiff_t>(*position));
             auto ref = menu::reference(**table, removed, menu::ReferenceForm::item);
             if (!ref) return std::move(ref).error();
             // Calls refresh itself, not changed, because the answer on success is the reference
             // to the removed item and not null.
             if (auto refreshed = call.app().menus().refresh(); !refreshed)
                 return std::move(refreshed).error();
             return *ref;
         }},
        {"items", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto container = find_container(call, *target);
             if (!container) return std::move(container).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             // References are listed in the order of the container's items; an empty container
             // gives an empty array.
             Json out = Json::array();
             for (const auto& item : (*container)->items) {
                 auto ref = menu::reference(**table, item, menu::ReferenceForm::item);
                 if (!ref) return std::move(ref).error();
                 out.push_back(std::move(*ref));
             }
             return out;
         }},
        {"get", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto id = call.arg<std::string>("id");
             if (!id) return std::move(id).error();
             auto container = find_container(call, *target);
             if (!container) return std::move(container).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             auto item = menu::find_by_id(**container, *id);
             // An id that is not found is an ordinary answer, null, unlike an unknown rid, which
             // is an error.
             if (!item) return nullptr;
             return menu::reference(**table, item, menu::ReferenceForm::item);
         }},
        {"popup", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto window = call.arg<std::optional<std::string>>("window");
             if (!window) return std::move(window).error();
             auto at = call.arg<std::optional<MenuPosition>>("at");
             if (!at) return std::move(at).error();
             auto container = find_container(call, *target);
             if (!container) return std::move(container).error();
             auto label = target::resolve_window(call, window->value_or(std::string()));
             if (!label) return std::move(label).error();
             shell::App& app = call.app();
             // Label, container and position are captured by value, so the callback owns what it
             // uses; the container's shared pointer keeps the menu alive until it is shown.
             return target::ask(
                 call, *label, target::kWindowNotFound,
                 [&app, label = *label, container = *container,
                  at = *at](shell::WindowEntry& entry) -> Result<void> {
                     // Stays empty when the page gave no position, and popup is then told so.
                     std::optional<LogicalPosition> position;
                     if (at) {
                         // The scale comes from the target window, so it can be read only in here.
                         // A physical 300, 200 on a window with scale 2 becomes 150, 100 in
                         // points; a logical position is divided by 1 and does not change.
                         const double scale = at->physical ? entry.window->scale_factor() : 1.0;
                         position =
                             within_window_limits(LogicalPosition{at->x / scale, at->y / scale});
                     }
                     return app.menus().popup(label, container, position);
                 });
         }},
        {"set_as_app_menu", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             // There is no kind argument: the rid must be of a Menu, and the rid of a submenu
             // fails as an invalid id.
             auto menu = lookup(call, *rid, Kind::menu);
             if (!menu) return std::move(menu).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             shell::App& app = call.app();
             return target::ask(
                 call, call.webview_label(), "webview not found",
                 [&app, menu = *menu, table = *table](shell::WindowEntry&) -> Result<Json> {
                     // Hands back the menu that was replaced, which is then passed to the page as
                     // a reference in its own table, or as null when there was none.
                     auto previous = app.menus().set_app_menu(menu);
                     if (!previous) return std::move(previous).error();
                     auto ref = reference_or_null(*table, *previous);
                     if (!ref) return make_error("webview not found");
                     return *ref;
                 });
         }},
        {"set_as_window_menu", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             auto window = call.arg<std::optional<std::string>>("window");
             if (!window) return std::move(window).error();
             auto menu = lookup(call, *rid, Kind::menu);
             if (!menu) return std::move(menu).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             // Resolved after the menu is looked up, so with both a bad rid and an unknown window
             // the page hears of the rid.
             auto label = target::resolve_window(call, window->value_or(std::string()));
             if (!label) return std::move(label).error();
             shell::App& app = call.app();
             return target::ask(call, *label, target::kWindowNotFound,
                                [&app, label = *label, menu = *menu,
                                 table = *table](shell::WindowEntry&) -> Result<Json> {
                                    auto previous = app.menus().set_window_menu(label, menu);
                                    if (!previous) return std::move(previous).error();
                                    auto ref = reference_or_null(*table, *previous);
                                    if (!ref) return make_error("webview not found");
                                    return *ref;
                                });
         }},
        {"set_as_windows_menu_for_nsapp", RunsOn::main,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             // A Submenu is required here, and the same holds for the help menu below; a top-level
             // Menu fails as an invalid id.
             auto submenu = lookup(call, *rid, Kind::submenu);
             if (!submenu) return std::move(submenu).error();
             call.app().menus().register_window_menu(*submenu);
             return nullptr;
         }},
        {"set_as_help_menu_for_nsapp", RunsOn::main,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             auto submenu = lookup(call, *rid, Kind::submenu);
             if (!submenu) return std::move(submenu).error();
             call.app().menus().register_help_menu(*submenu);
             return nullptr;
         }},
        {"text", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto item = find(call, *target, kWithText);
             if (!item) return std::move(item).error();
             return Json((*item)->text);
         }},
        {"set_text", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto text = call.arg<std::string>("text");
             if (!text) return std::move(text).error();
             // Runs after the text has been read, so a missing text is reported before an unknown
             // rid. A Menu is refused because it is not in kWithText.
             auto item = find(call, *target, kWithText);
             if (!item) return std::move(item).error();
             (*item)->text = std::move(*text);
             return changed(call);
         }},
        {"is_enabled", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto item = find(call, *target, kWithEnabled);
             if (!item) return std::move(item).error();
             return Json((*item)->enabled);
         }},
        {"set_enabled", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto enabled = call.arg<bool>("enabled");
             if (!enabled) return std::move(enabled).error();
             // Predefined items and menus are refused here with the same list that is_enabled
             // uses, so whatever can be set can also be read back.
             auto item = find(call, *target, kWithEnabled);
             if (!item) return std::move(item).error();
             (*item)->enabled = *enabled;
             return changed(call);
         }},
        {"set_accelerator", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto text = call.arg<std::optional<std::string>>("accelerator");
             if (!text) return std::move(text).error();
             // Left empty when the page gives no accelerator, and the assignment further down then
             // removes the one the item had.
             std::optional<platform::Accelerator> accelerator;
             if (*text) {
                 // Parsed before the item is looked up, so a string that cannot be read is an
                 // argument failure even when the rid is wrong too.
                 auto parsed = menu::parse_accelerator(**text);
                 if (!parsed)
                     return payload_failure(call, "accelerator", std::move(parsed).error());
                 accelerator = std::move(*parsed);
             }
             // Narrower than kWithEnabled: submenus can be enabled or disabled but take no
             // accelerator.
             auto item = find(call, *target, {Kind::menu_item, Kind::check, Kind::icon});
             if (!item) return std::move(item).error();
             (*item)->accelerator = std::move(accelerator);
             return changed(call);
         }},
        {"set_icon", RunsOn::main,
         [](Call& call) -> Outcome {
             auto target = read_target(call);
             if (!target) return std::move(target).error();
             auto value = call.arg<std::optional<Json>>("icon");
             if (!value) return std::move(value).error();
             if (*value) {
                 // Its shape first, an image it names once the item is found.
                 if (auto shape = menu::decode_icon(**value, nullptr); !shape)
                     return payload_failure(call, "icon", std::move(shape).error());
             }
             auto item = find(call, *target, {Kind::submenu, Kind::icon});
             if (!item) return std::move(item).error();
             // No value means the icon is to be removed, which needs neither the table nor a
             // second decoding.
             if (!*value) {
                 (*item)->icon.reset();
             } else {
                 auto table = table_of(call);
                 if (!table) return std::move(table).error();
                 // Decoded again, this time with the table, so that an image named by its rid can
                 // be found. The item is assigned only after this succeeds, so a failure leaves
                 // its old icon in place.
                 auto icon = menu::decode_icon(**value, &**table);
                 if (!icon) return payload_failure(call, "icon", std::move(icon).error());
                 (*item)->icon = std::move(*icon);
             }
             return changed(call);
         }},
        {"is_checked", RunsOn::main,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             // The kind is fixed, so the page sends only a rid. An item of another kind is
             // reported as an invalid id and not as a refused object, unlike in the commands that
             // go through find.
             auto item = lookup(call, *rid, Kind::check);
             if (!item) return std::move(item).error();
             return Json((*item)->checked);
         }},
        {"set_checked", RunsOn::main,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             auto checked = call.arg<bool>("checked");
             if (!checked) return std::move(checked).error();
             auto item = lookup(call, *rid, Kind::check);
             if (!item) return std::move(item).error();
             (*item)->checked = *checked;
             // The state is in the model by now, and the refresh carries it into the installed
             // menus.
             return changed(call);
         }},
    };
}

}  // namespace vireo::commands
