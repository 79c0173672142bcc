// The menu group on the headless platform with Murmurlet's real context:
// calls go in through the ipc scheme entry point as the page sends them and
// pass the real access check; the headless platform records what is
// installed and plays the user's clicks and key presses.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>

#include "capsule_harness.hpp"
#include "vireo/brand.hpp"
#include "vireo/bridge/callback_script.hpp"
#include "vireo/commands/groups.hpp"
#include "vireo/model/menu/menu_bounds.hpp"
#include "vireo/model/menu/menu_model.hpp"
#include "vireo/model/menu/menu_payload.hpp"
#include "vireo/model/menu/menu_tree.hpp"
#include "vireo/platform/headless/headless_platform.hpp"
#include "vireo/shell/menus.hpp"

namespace vireo::commands {
namespace resources = model::resources;
namespace menu = model::menu;
namespace {

// The capsule harness with the menu group's own helpers.
struct MenuHarness : Harness {
    // Passes the display scale on; tests that do not place a popup at physical points can leave it
    // at 1.
    explicit MenuHarness(double scale = 1) : Harness(scale, {}) {}

    // The scripts run so far in the first web view, as a reference to the live list. It keeps
    // growing, so a test that wants the new ones takes the size first.
    const std::vector<std::string>& evaluated() {
        return platform->webviews().front()->evaluated();
    }

    PageAnswer menu(std::string_view command, std::string body = "{}") {
        return call("menu", command, std::move(body));
    }

    // The body of a successful call, parsed.
    Json ok(std::string_view command, std::string body) {
        const PageAnswer answer = menu(command, std::move(body));
        // Records the failure with the command and its answer, then hands back a null value, so
        // the answer's error text is not parsed as a result.
        EXPECT_EQ(answer.kind, "ok") << command << ": " << answer.body;
        return answer.kind == "ok" ? Json::parse(answer.body) : Json();
    }

    // `new` of `kind` with `options`; the new object's [rid, id].
    Json make(std::string_view kind, Json options = Json::object(),
              std::optional<std::string> handler = {}) {
        // The handler goes beside `options`, not into it, and is left out when none is given.
        // Items given inside an `items` list carry their handler as a member of their own instead.
        Json body{{"kind", kind}, {"options", std::move(options)}};
        if (handler) body["handler"] = *handler;
        return ok("new", body.dump());
    }

    // Looks the object up in the web view's table, past the ipc layer, by the first element of a
    // reference; `[rid, id]` and `[rid, id, kind]` both serve. The pointer is shared with the
    // table, so changes made by later commands can be seen through it.
    std::shared_ptr<menu::MenuItem> object(const Json& reference) {
        return app->resources().webview("main")->get_as<menu::MenuItem>(
            reference[0].get<std::uint32_t>());
    }
};

// Wraps the inner text as the argument reader does, so these tests state the inner text and leave
// the common wording to failure_text.
std::string args_failure(std::string_view key, std::string_view command, std::string_view inner) {
    return bridge::args::failure_text(key, command, inner);
}

TEST(MenuCommands, NewAnswersResourceAndMenuIdsAndKeepsTheGivenId) {
    MenuHarness h;
    const Json item =
        h.make("MenuItem", {{"id", "save"}, {"text", "&Save"}, {"accelerator", "CmdOrCtrl+S"}});
    ASSERT_TRUE(item.is_array());
    EXPECT_EQ(item.size(), 2u);
    EXPECT_EQ(item[1], "save");
    auto object = h.object(item);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->text, "&Save");
    // CmdOrCtrl sets the second flag here, the one that Ctrl+W sets further down; the first is
    // Shift, as the `Shift+F2` case shows.
    EXPECT_EQ(object->accelerator, (platform::Accelerator{false, true, false, false, "S"}));

    // Without an id the shell makes one, a different one each time.
    const Json a = h.make("Menu");
    const Json b = h.make("Menu");
    EXPECT_FALSE(a[1].get<std::string>().empty());
    // Both halves of the reference must differ: two menus that shared an id could not be told
    // apart once installed, even with separate resource ids.
    EXPECT_NE(a[1], b[1]);
    EXPECT_NE(a[0], b[0]);
}

// An item payload does not name its kind; the members decide. `items` makes a submenu, `item` a
// standard item, `checked` a check item, `icon` an icon item, and text without these a plain item.
TEST(MenuCommands, ItemPayloadsAreMatchedByShape) {
    MenuHarness h;
    const Json menu = h.make("Menu");
    const std::string rid = std::to_string(menu[0].get<int>());
    // One payload of each shape, in the order in which `kinds` below expects them back. Two are
    // standard items, one given by name and one carrying About data with a text of its own.
    const Json items = Json::array({
        {{"id", "sub"},
         {"text", "&More"},
         {"items", Json::array({{{"id", "deep"}, {"text", "Deep"}}})}},
        {{"item", "Copy"}},
        {{"item", {{"About", {{"name", "Murmurlet"}, {"copyright", "none"}}}}},
         {"text", "About it"}},
        {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}},
        {{"id", "open"}, {"text", "Open"}, {"icon", "Folder"}},
        {{"id", "plain"}, {"text", "Plain"}, {"enabled", false}},
    });
    EXPECT_EQ(
        h.menu("append", R"({"rid":)" + rid + R"(,"kind":"Menu","items":)" + items.dump() + "}"),
        success("null"));
    // items answers references of three parts, `[rid, id, kind]`, while `new` answers two. The
    // third part is how the page learns which shape was matched.
    const Json refs = h.ok("items", R"({"rid":)" + rid + R"(,"kind":"Menu"})");
    ASSERT_EQ(refs.size(), 6u);
    const char* kinds[] = {"Submenu", "Predefined", "Predefined", "Check", "Icon", "MenuItem"};
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(refs[i].size(), 3u);
        EXPECT_EQ(refs[i][2], kinds[i]) << i;
    }
    EXPECT_EQ(refs[0][1], "sub");
    // A standard item without a text gets its own, with the mnemonic mark; the text given for the
    // About item replaces the default.
    EXPECT_EQ(h.object(refs[1])->text, "&Copy");
    EXPECT_EQ(h.object(refs[2])->text, "About it");
    EXPECT_EQ(h.object(refs[2])->about.copyright, "none");
    EXPECT_TRUE(h.object(refs[3])->checked);
    // The icon name is kept in lower case, so `Folder` and `folder` mean the same icon.
    EXPECT_EQ(h.object(refs[4])->icon->icon_name, "folder");
    EXPECT_FALSE(h.object(refs[5])->enabled);
    // Items of a submenu payload are in it.
    EXPECT_EQ(h.ok("items", R"({"rid":)" + refs[0][0].dump() + R"(,"kind":"Submenu"})")[0][1],
              "deep");
}

TEST(MenuCommands, PayloadsOfNoShapeAndBadIconsFailWithTheirTexts) {
    MenuHarness h;
    const std::string rid = std::to_string(h.make("Menu")[0].get<int>());
    // The text for an item that fits none of the shapes. It does not say which member was wrong,
    // because without a kind there is no one shape to judge it by.
    const std::string no_shape = args_failure("items", "append", menu::kNoPayloadVariant);
    struct Case {
        std::string items;
        std::string message;
    };
    // Three failures keep a text of their own instead of the general one: an accelerator that
    // cannot be read, a reference to an id that holds nothing, and a reference of kind Menu, which
    // cannot be an item. The list itself being a string is reported as a wrong type.
    const Case cases[] = {
        {R"([{"id":"x"}])", no_shape},                        // no text
        {R"([{"text":5}])", no_shape},                        // text of the wrong type
        {R"([{"text":"a","checked":"yes"}])", no_shape},      // a check item with no boolean
        {R"([{"item":"Frobnicate"}])", no_shape},             // no such standard item
        {R"([{"text":"a","items":{}}])", no_shape},           // items that are no list
        {R"([{"text":"a","icon":"NoSuchIcon"}])", no_shape},  // an icon of no shape
        {R"([{"text":"a","items":[],"icon":7}])",
         no_shape},  // a submenu whose icon is no name or image
        {R"([42])", no_shape},
        {R"([{"text":"a","accelerator":"Ctrl+Nope"}])",
         args_failure("items", "append", "invalid accelerator `Ctrl+Nope`: unknown key `Nope`")},
        {R"([[999999, "MenuItem"]])", "The resource id 999999 is invalid."},
        {R"([[)" + rid + R"(, "Menu"]])", std::string(menu::kUnexpectedKind)},
        {R"("not a list")",
         args_failure("items", "append",
                      "invalid type: string \"not a list\", expected a sequence")},
    };
    // The same menu takes all these attempts, so a case must not depend on its contents.
    for (const auto& c : cases) {
        EXPECT_EQ(
            h.menu("append", R"({"rid":)" + rid + R"(,"kind":"Menu","items":)" + c.items + "}"),
            failure(c.message))
            << c.items;
    }
    // set_icon reads an icon and nothing else, so a bad name is the icon's failure here, where the
    // same name in an item list above is an item of no shape.
    EXPECT_EQ(h.menu("set_icon", R"({"rid":)" +
                                     std::to_string(h.make("Icon", {{"text", "i"}})[0].get<int>()) +
                                     R"(,"kind":"Icon","icon":"Nope"})"),
              failure(args_failure("icon", "set_icon", menu::kNoIconVariant)));
    // The creating options name their kind: a bad icon there is the icon's failure.
    const std::pair<std::string, std::string> icons[] = {
        {R"({"kind":"Icon","options":{"text":"a","icon":"Nope"}})",
         args_failure("options", "new", menu::kNoIconVariant)},
        {R"({"kind":"Submenu","options":{"text":"s","icon":{"rgba":[1],"width":1,"height":1}}})",
         args_failure("options", "new", menu::kNoIconVariant)},
        {R"({"kind":"Icon","options":{"text":"a","icon":999999}})",
         "The resource id 999999 is invalid."},
    };
    // One byte for a 1 × 1 image fails as no icon, while the number 999999 is understood as a
    // resource id and fails at the lookup.
    for (const auto& [body, message] : icons)
        EXPECT_EQ(h.menu("new", body), failure(message)) << body;
    EXPECT_EQ(h.menu("new", R"({"kind":"Widget","options":{}})"),
              failure(args_failure(
                  "kind", "new",
                  "unknown variant `Widget`, expected one of `Menu`, `MenuItem`, `Predefined`, "
                  "`Submenu`, `Check`, `Icon`")));
}

// The failure for an absent argument. For `append` and `items` the inner text is "command append
// missing required key items".
std::string missing(std::string_view command, std::string_view key) {
    return args_failure(
        key, command,
        "command " + std::string(command) + " missing required key " + std::string(key));
}

// A command reads every argument, in its order, before it looks its object
// up: given an id that names nothing, it answers the first argument that is
// missing or wrong, and a payload of no shape leaves nothing behind.
TEST(MenuCommands, ArgumentFailuresComeInTheArgumentOrder) {
    MenuHarness h;
    // Both strings stop before the closing brace, so a case adds its members and closes the
    // object. Id 999999 holds nothing: an answer about an argument therefore proves that the
    // arguments were read before the lookup.
    const std::string item = R"({"rid":999999,"kind":"MenuItem")";
    const std::string menu = R"({"rid":999999,"kind":"Menu")";
    struct Case {
        std::string command, body, message;
    };
    // Several rows are wrong in two ways to pin the order. insert without `rid` and `position`
    // names `rid`; `new` with a bad text and a bad handler names `options`. The last row has all
    // its arguments, and so gets as far as the lookup.
    const Case cases[] = {
        {"set_text", item + "}", missing("set_text", "text")},
        {"set_enabled", item + "}", missing("set_enabled", "enabled")},
        {"set_accelerator", item + R"(,"accelerator":"Ctrl+Nope"})",
         args_failure("accelerator", "set_accelerator",
                      "invalid accelerator `Ctrl+Nope`: unknown key `Nope`")},
        {"set_icon", R"({"rid":999999,"kind":"Icon","icon":"Nope"})",
         args_failure("icon", "set_icon", menu::kNoIconVariant)},
        {"set_checked", R"({"rid":999999})", missing("set_checked", "checked")},
        {"append", menu + "}", missing("append", "items")},
        {"prepend", menu + R"(,"items":[{"id":"x"}]})",
         args_failure("items", "prepend", menu::kNoPayloadVariant)},
        {"insert", menu + R"(,"items":[]})", missing("insert", "position")},
        {"insert", R"({"kind":"Menu","items":[]})", missing("insert", "rid")},
        {"remove", menu + "}", missing("remove", "item")},
        {"remove_at", menu + "}", missing("remove_at", "position")},
        {"get", menu + "}", missing("get", "id")},
        {"popup", menu + R"(,"window":5})",
         args_failure("window", "popup", "invalid type: integer `5`, expected a string")},
        {"set_as_window_menu", R"({"rid":999999,"window":5})",
         args_failure("window", "set_as_window_menu",
                      "invalid type: integer `5`, expected a string")},
        {"new", R"({"kind":"MenuItem","options":{"text":5},"handler":true})",
         args_failure("options", "new", menu::kNoPayloadVariant)},
        // Every argument read, the object is looked up.
        {"set_text", item + R"(,"text":"t"})", "The resource id 999999 is invalid."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.menu(c.command, c.body), failure(c.message)) << c.command << " " << c.body;

    const Json real = h.make("Menu");
    const auto& table = *h.app->resources().webview("main");
    // The count is taken after the menu exists, so growth from here on could come only from the
    // refused call.
    const std::size_t held = table.size();
    // The first item is valid and the second has no shape. If items were stored as they are read,
    // the first would stay in the table or the menu; both checks below rule that out.
    EXPECT_EQ(h.menu("append", R"({"rid":)" + real[0].dump() +
                                   R"(,"kind":"Menu","items":[{"text":"kept?"},{"id":"x"}]})"),
              failure(args_failure("items", "append", menu::kNoPayloadVariant)));
    EXPECT_EQ(table.size(), held);
    EXPECT_TRUE(h.ok("items", R"({"rid":)" + real[0].dump() + R"(,"kind":"Menu"})").empty());
}

// The About panel shows the name, the versions, the copyright, the credits
// and the icon; the page's other members (a website to open among them) are
// read for their type and go no further.
TEST(MenuCommands, AnAboutItemCarriesWhatThePanelShowsAndNoMore) {
    MenuHarness h;
    const PageAnswer image = h.call("image", "new", R"({"rgba":[1,2,3,4],"width":1,"height":1})");
    ASSERT_EQ(image.kind, "ok");
    // The icon is given by resource id, as a number: the image call answers its id as text, hence
    // the stoi.
    const Json about = {{"name", "Murmurlet"},
                        {"version", "1.0.0"},
                        {"shortVersion", "1.0"},
                        {"copyright", "(c) us"},
                        {"credits", "Jane"},
                        {"icon", std::stoi(image.body)},
                        {"authors", Json::array({"A"})},
                        {"comments", "c"},
                        {"license", "MIT"},
                        {"website", "https://example.com/"},
                        {"websiteLabel", "site"}};
    const Json menu = h.make("Menu", {{"items", Json::array({{{"item", {{"About", about}}}}})}});
    // Installing turns the objects into the tree the platform receives, so the comparison below is
    // on what a panel could show and not on what the payload held.
    ASSERT_EQ(h.menu("set_as_app_menu", R"({"rid":)" + menu[0].dump() + "}").kind, "ok");
    // Members that are not set here keep their defaults, and the structures are compared whole, so
    // a value carried further than meant would make them differ.
    platform::AboutInfo shown;
    shown.name = "Murmurlet";
    shown.version = "1.0.0";
    shown.short_version = "1.0";
    shown.copyright = "(c) us";
    shown.credits = "Jane";
    shown.icon_rgba = {1, 2, 3, 4};
    shown.icon_width = 1;
    shown.icon_height = 1;
    EXPECT_EQ(h.platform->app_menu()->tree.items.at(0).about, shown);
    // A member of the wrong type is still no About metadata.
    EXPECT_EQ(h.menu("append", R"({"rid":)" + menu[0].dump() +
                                   R"(,"kind":"Menu","items":[{"item":{"About":{"website":5}}}]})"),
              failure(args_failure("items", "append", menu::kNoPayloadVariant)));
}

TEST(MenuCommands, ImagesServeAsIcons) {
    MenuHarness h;
    const PageAnswer image = h.call("image", "new", R"({"rgba":[1,2,3,4],"width":1,"height":1})");
    ASSERT_EQ(image.kind, "ok");
    const Json icon = h.make("Icon", {{"text", "Pic"}, {"icon", std::stoi(image.body)}});
    // Held over the calls below: set_icon changes this object in place rather than putting a new
    // one under the id.
    auto object = h.object(icon);
    ASSERT_TRUE(object->icon);
    EXPECT_EQ(object->icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // Pixels can also be given inline, without an image resource made first.
    EXPECT_EQ(
        h.menu("set_icon", R"({"rid":)" + icon[0].dump() +
                               R"(,"kind":"Icon","icon":{"rgba":[9,9,9,9],"width":1,"height":1}})"),
        success("null"));
    EXPECT_EQ(object->icon->rgba, (std::vector<std::uint8_t>{9, 9, 9, 9}));
    // An id that holds a menu is no image.
    EXPECT_EQ(h.menu("set_icon", R"({"rid":)" + icon[0].dump() + R"(,"kind":"Icon","icon":)" +
                                     icon[0].dump() + "}"),
              failure("The resource id " + icon[0].dump() + " is invalid."));
    // Null is a valid icon and removes the one that is set; a missing or unknown icon is a failure
    // instead.
    EXPECT_EQ(h.menu("set_icon", R"({"rid":)" + icon[0].dump() + R"(,"kind":"Icon","icon":null})"),
              success("null"));
    EXPECT_FALSE(object->icon);
}

TEST(MenuCommands, EachItemCommandTakesItsKindsAndRefusesTheRest) {
    MenuHarness h;
    // One object of each kind, shared by all the commands below. They are changed on the way, for
    // example by set_text, so a row may rely on an object's kind but not on its contents.
    std::map<std::string, Json> objects = {
        {"Menu", h.make("Menu")},
        {"MenuItem", h.make("MenuItem", {{"text", "a"}})},
        {"Predefined", h.make("Predefined", {{"item", "Copy"}})},
        {"Submenu", h.make("Submenu", {{"text", "s"}})},
        {"Check", h.make("Check", {{"text", "c"}, {"checked", false}})},
        {"Icon", h.make("Icon", {{"text", "i"}})},
    };
    struct Command {
        std::string name;
        // Starts with a comma, as it is placed straight after the `kind` member; empty for a
        // command without further arguments.
        std::string extra;  // further members of the payload
        std::set<std::string> accepted;
    };
    const std::set<std::string> containers = {"Menu", "Submenu"};
    // What a kind lacks decides the lists: a standard item can be renamed but not disabled, and a
    // submenu takes an icon but no accelerator. The containers are empty when remove_at asks for
    // position 5, and a position past the end still counts as accepted.
    const Command commands[] = {
        {"text", "", {"MenuItem", "Predefined", "Submenu", "Check", "Icon"}},
        {"set_text", R"(,"text":"t")", {"MenuItem", "Predefined", "Submenu", "Check", "Icon"}},
        {"is_enabled", "", {"MenuItem", "Submenu", "Check", "Icon"}},
        {"set_enabled", R"(,"enabled":true)", {"MenuItem", "Submenu", "Check", "Icon"}},
        {"set_accelerator", R"(,"accelerator":"Ctrl+K")", {"MenuItem", "Check", "Icon"}},
        {"set_icon", R"(,"icon":"Add")", {"Submenu", "Icon"}},
        {"items", "", containers},
        {"get", R"(,"id":"x")", containers},
        {"append", R"(,"items":[])", containers},
        {"prepend", R"(,"items":[])", containers},
        {"insert", R"(,"items":[],"position":0)", containers},
        {"remove_at", R"(,"position":5)", containers},
    };
    // Twelve commands on six kinds give 72 pairs, each called once with the right kind and once
    // with a wrong one. A kind added to the product needs an object above and a place in the
    // lists.
    for (const auto& command : commands) {
        for (const auto& [kind, ref] : objects) {
            const PageAnswer answer =
                h.menu(command.name, R"({"rid":)" + ref[0].dump() + R"(,"kind":")" + kind + "\"" +
                                         command.extra + "}");
            if (command.accepted.count(kind)) {
                EXPECT_EQ(answer.kind, "ok") << command.name << " " << kind << ": " << answer.body;
            } else {
                // The reference is right but the command does not serve this kind, so the text is
                // about the kind and not about the id.
                EXPECT_EQ(answer, failure(menu::kUnexpectedKind)) << command.name << " " << kind;
            }
            // The kind must name what the id holds.
            const std::string other = kind == "Icon" ? "Check" : "Icon";
            // The wrong kind is `Icon`, or `Check` for the icon item itself. The id is reported as
            // invalid even where the command would not accept the claimed kind, as with `items` on
            // an Icon: the object is matched against the kind before the command's list of kinds
            // is applied.
            EXPECT_EQ(h.menu(command.name, R"({"rid":)" + ref[0].dump() + R"(,"kind":")" + other +
                                               "\"" + command.extra + "}"),
                      failure("The resource id " + ref[0].dump() + " is invalid."))
                << command.name << " " << kind << " as " << other;
        }
    }
}

TEST(MenuCommands, QueriesAndSettersReadBackWhatWasSet) {
    MenuHarness h;
    const Json check = h.make("Check", {{"text", "&Wrap"}, {"checked", true}, {"enabled", false}});
    const std::string rid = check[0].dump();
    // Left open at the end, so that further members can follow. is_checked and set_checked take no
    // kind, which is why their bodies are built from the id alone.
    const std::string as_check = R"({"rid":)" + rid + R"(,"kind":"Check")";
    EXPECT_EQ(h.menu("text", as_check + "}"), success(R"("&Wrap")"));
    EXPECT_EQ(h.menu("is_enabled", as_check + "}"), success("false"));
    EXPECT_EQ(h.menu("is_checked", R"({"rid":)" + rid + "}"), success("true"));
    EXPECT_EQ(h.menu("set_text", as_check + R"(,"text":"Wrap lines"})"), success("null"));
    EXPECT_EQ(h.menu("set_enabled", as_check + R"(,"enabled":true})"), success("null"));
    EXPECT_EQ(h.menu("set_checked", R"({"rid":)" + rid + R"(,"checked":false})"), success("null"));
    EXPECT_EQ(h.menu("text", as_check + "}"), success(R"("Wrap lines")"));
    EXPECT_EQ(h.menu("is_enabled", as_check + "}"), success("true"));
    EXPECT_EQ(h.menu("is_checked", R"({"rid":)" + rid + "}"), success("false"));
    EXPECT_EQ(h.menu("set_accelerator", as_check + R"(,"accelerator":"Shift+F2"})"),
              success("null"));
    // `Shift+F2` sets the first flag alone, and a key name of more than one character is kept
    // whole.
    EXPECT_EQ(h.object(check)->accelerator,
              (platform::Accelerator{true, false, false, false, "F2"}));
    // Null clears the accelerator. The attempt after it shows that a combination that cannot be
    // read is a failure and not another way to clear.
    EXPECT_EQ(h.menu("set_accelerator", as_check + R"(,"accelerator":null})"), success("null"));
    EXPECT_FALSE(h.object(check)->accelerator);
    EXPECT_EQ(h.menu("set_accelerator", as_check + R"(,"accelerator":"Ctrl+Nope"})"),
              failure(args_failure("accelerator", "set_accelerator",
                                   "invalid accelerator `Ctrl+Nope`: unknown key `Nope`")));
    EXPECT_EQ(h.menu("set_enabled", as_check + R"(,"enabled":"yes"})"),
              failure(args_failure("enabled", "set_enabled",
                                   "invalid type: string \"yes\", expected a boolean")));

    // A plain item is no check item.
    const Json plain = h.make("MenuItem", {{"text", "p"}});
    // Without a kind to compare, the object must itself be a check item; another item's id answers
    // just as an unknown one does.
    EXPECT_EQ(h.menu("is_checked", R"({"rid":)" + plain[0].dump() + "}"),
              failure("The resource id " + plain[0].dump() + " is invalid."));
    EXPECT_EQ(h.menu("is_checked", R"({"rid":4000000})"),
              failure("The resource id 4000000 is invalid."));
}

TEST(MenuCommands, ContainersListGetInsertAndRemove) {
    MenuHarness h;
    const Json sub =
        h.make("Submenu", {{"text", "S"}, {"items", Json::array({{{"id", "a"}, {"text", "A"}}})}});
    const std::string base = R"({"rid":)" + sub[0].dump() + R"(,"kind":"Submenu")";
    const Json b = h.make("MenuItem", {{"id", "b"}, {"text", "B"}});
    // The list starts as a. Appending c gives a, c; prepending b gives b, a, c; inserting d at
    // position 1 gives b, d, a, c.
    EXPECT_EQ(h.menu("append", base + R"(,"items":[{"id":"c","text":"C"}]})"), success("null"));
    // An existing object is given as `[rid, kind]`, so the submenu takes the very item made above
    // instead of a new one.
    EXPECT_EQ(h.menu("prepend", base + R"(,"items":[[)" + b[0].dump() + R"(,"MenuItem"]]})"),
              success("null"));
    EXPECT_EQ(h.menu("insert", base + R"(,"items":[{"id":"d","text":"D"}],"position":1})"),
              success("null"));
    // Asks the command afresh each time, so the order compared is the one the page would see.
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& ref : h.ok("items", base + "}")) out.push_back(ref[1]);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"b", "d", "a", "c"}));

    const Json got = h.ok("get", base + R"(,"id":"d"})");
    EXPECT_EQ(got[1], "d");
    EXPECT_EQ(got[2], "MenuItem");
    // An id that is not in the container is no failure but null, so the page can ask whether an
    // item exists.
    EXPECT_EQ(h.menu("get", base + R"(,"id":"nobody"})"), success("null"));

    EXPECT_EQ(h.menu("remove", base + R"(,"item":[)" + b[0].dump() + R"(,"MenuItem"]})"),
              success("null"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"d", "a", "c"}));
    // The list is d, a, c by now, so position 1 is a. Unlike remove, which answers null, remove_at
    // tells which item went, with its kind.
    const Json removed = h.ok("remove_at", base + R"(,"position":1})");
    EXPECT_EQ(removed[1], "a");
    EXPECT_EQ(removed[2], "MenuItem");
    // A position past the end removes nothing and answers null.
    EXPECT_EQ(h.menu("remove_at", base + R"(,"position":9})"), success("null"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"d", "c"}));
    // A menu cannot go inside itself.
    EXPECT_EQ(h.menu("append", base + R"(,"items":[[)" + sub[0].dump() + R"(,"Submenu"]]})").kind,
              "error");
    // A reference of kind Menu in a container command is refused, not a crash.
    EXPECT_EQ(h.menu("remove", base + R"(,"item":[)" + sub[0].dump() + R"(,"Menu"]})"),
              failure(menu::kUnexpectedKind));
}

// The tree with the shell-made ids taken out, to compare two menus built alike.
platform::MenuTree without_made_ids(platform::MenuTree tree) {
    // A std::function rather than a plain lambda, because it calls itself for each submenu. Ids
    // starting with `menu-` are cleared; other ids stay and must match between the two trees.
    std::function<void(std::vector<platform::MenuEntry>&)> strip =
        [&](std::vector<platform::MenuEntry>& items) {
            for (auto& item : items) {
                if (item.id.starts_with("menu-")) item.id.clear();
                strip(item.items);
            }
        };
    // The root's id is cleared whatever it is, since two menus differ there even when they are
    // built alike. The tree came in by value, so the caller's is untouched.
    tree.id.clear();
    strip(tree.items);
    return tree;
}

TEST(MenuCommands, CreateDefaultBuildsTheStartUpMenu) {
    // The items carry the product's name, not the program's ("murmurlet").
    MenuHarness h;
    // No command has been called yet: the harness's application installed this menu as it started.
    ASSERT_TRUE(h.platform->app_menu());
    const auto& installed = h.platform->app_menu()->tree;
    // The first of the six submenus is the application's own. Its entries at 0, 4 and 7 carry the
    // product name, and the fixed positions also pin the order of the entries.
    ASSERT_EQ(installed.items.size(), 6u);
    EXPECT_EQ(installed.items[0].text, "Murmurlet");
    EXPECT_EQ(installed.items[0].items[0].text, "About Murmurlet");
    EXPECT_EQ(installed.items[0].items[4].text, "Hide Murmurlet");
    EXPECT_EQ(installed.items[0].items[7].text, "Quit Murmurlet");
    // A standard item made by the page takes the product name in the same way as the start-up
    // menu's.
    EXPECT_EQ(h.object(h.make("Predefined", {{"item", "Quit"}}))->text, "Quit Murmurlet");

    const Json made = h.ok("create_default", "{}");
    ASSERT_EQ(made.size(), 2u);
    auto object = h.object(made);
    ASSERT_TRUE(object);
    // The installed tree and a snapshot of the new object are compared with the made ids taken
    // out, as those differ from one menu to the next.
    EXPECT_EQ(without_made_ids(menu::snapshot(*object)), without_made_ids(installed));
    EXPECT_NE(made[1], installed.id);  // a new menu, not the installed one

    // The start-up menu registered its Window and Help submenus.
    ASSERT_TRUE(h.app->menus().registered_window_menu());
    ASSERT_TRUE(h.app->menus().registered_help_menu());
    EXPECT_EQ(h.app->menus().registered_window_menu()->id, brand::kWindowMenuId);
    EXPECT_EQ(h.app->menus().registered_help_menu()->id, brand::kHelpMenuId);
}

TEST(MenuCommands, WindowsMenuRegistrationLeavesTheHelpMenu) {
    MenuHarness h;
    // Kept to show that registering a Window menu leaves the Help registration pointing at the
    // same object.
    const auto help_before = h.app->menus().registered_help_menu();
    const Json sub = h.make("Submenu", {{"text", "Windows"}});
    EXPECT_EQ(h.menu("set_as_windows_menu_for_nsapp", R"({"rid":)" + sub[0].dump() + "}"),
              success("null"));
    // Compares pointers, not texts: the registered menu must be the page's own object, so that
    // later changes to it concern the registered one.
    EXPECT_EQ(h.app->menus().registered_window_menu(), h.object(sub));
    EXPECT_EQ(h.app->menus().registered_help_menu(), help_before);
    const Json help = h.make("Submenu", {{"text", "Help"}});
    EXPECT_EQ(h.menu("set_as_help_menu_for_nsapp", R"({"rid":)" + help[0].dump() + "}"),
              success("null"));
    EXPECT_EQ(h.app->menus().registered_help_menu(), h.object(help));
    EXPECT_EQ(h.app->menus().registered_window_menu(), h.object(sub));
    // Only a submenu registers.
    const Json menu = h.make("Menu");
    // A Menu is not a submenu, and as these commands take no kind, the mismatch is reported as an
    // invalid id.
    EXPECT_EQ(h.menu("set_as_windows_menu_for_nsapp", R"({"rid":)" + menu[0].dump() + "}"),
              failure("The resource id " + menu[0].dump() + " is invalid."));
}

TEST(MenuCommands, AClickOnAnAppMenuItemSendsItsIdOnItsChannel) {
    MenuHarness h;
    // The handler is a channel reference; the number after the colon is the channel that the
    // clicks are sent on.
    const Json item = h.make("MenuItem", {{"id", "hello"}, {"text", "Hello"}}, "__CHANNEL__:77");
    // Three ways for an item to enter the menu: by reference to an object whose handler was set by
    // `new`, as a payload without a handler, and as a payload with one of its own.
    const Json menu = h.make("Menu", {{"items", Json::array({Json::array({item[0], "MenuItem"}),
                                                             {{"id", "quiet"}, {"text", "Quiet"}},
                                                             {{"id", "wrap"},
                                                              {"text", "Wrap"},
                                                              {"checked", false},
                                                              {"handler", "__CHANNEL__:78"}}})}});
    const Json previous = h.ok("set_as_app_menu", R"({"rid":)" + menu[0].dump() + "}");
    // The start-up menu comes back as a new entry of the caller's table.
    ASSERT_EQ(previous.size(), 2u);
    // The replaced menu is handed back as an object the page can use, with its six submenus, so it
    // can be installed again.
    EXPECT_EQ(h.object(previous)->items.size(), 6u);
    ASSERT_TRUE(h.platform->app_menu());
    EXPECT_EQ(h.platform->app_menu()->tree.id, menu[1]);

    // Two items are clicked, but the quiet one has no handler, so one script more than this count
    // is expected.
    const auto before = h.evaluated().size();
    ASSERT_TRUE(h.platform->activate(*h.platform->app_menu(), "hello", &h.window()));
    ASSERT_TRUE(h.platform->activate(*h.platform->app_menu(), "quiet", &h.window()));
    // The click's message is looked for after the pending tasks have run; read earlier, it might
    // still be waiting.
    h.platform->run_pending();
    std::vector<std::string> sent(h.evaluated().begin() + static_cast<std::ptrdiff_t>(before),
                                  h.evaluated().end());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], bridge::channel_message_script(77, R"("hello")", 0, h.origin));

    // A check item toggles and reports.
    ASSERT_TRUE(h.platform->activate(*h.platform->app_menu(), "wrap", &h.window()));
    h.platform->run_pending();
    EXPECT_EQ(h.evaluated().back(), bridge::channel_message_script(78, R"("wrap")", 0, h.origin));
    const Json wrap = h.ok("get", R"({"rid":)" + menu[0].dump() + R"(,"kind":"Menu","id":"wrap"})");
    // The click changed the object itself and not merely the drawn mark, so a reference fetched
    // afterwards reads true.
    EXPECT_EQ(h.menu("is_checked", R"({"rid":)" + wrap[0].dump() + "}"), success("true"));
}

TEST(MenuCommands, ChangesReachTheInstalledMenuAndOutliveClose) {
    MenuHarness h;
    const Json menu = h.make("Menu", {{"items", Json::array({{{"id", "one"}, {"text", "One"}}})}});
    ASSERT_EQ(h.menu("set_as_app_menu", R"({"rid":)" + menu[0].dump() + "}").kind, "ok");
    // Counted after the first installation, so one change must add exactly one and a query none.
    const int installs = h.platform->app_menu_installs();
    // The item was made from a payload, so the page has no reference to it yet and asks the menu
    // for one by id.
    const Json one = h.ok("get", R"({"rid":)" + menu[0].dump() + R"(,"kind":"Menu","id":"one"})");
    EXPECT_EQ(
        h.menu("set_text", R"({"rid":)" + one[0].dump() + R"(,"kind":"MenuItem","text":"Uno"})"),
        success("null"));
    // The menu is not installed again by the page: setting the text of an item is enough for the
    // drawn menu to follow.
    EXPECT_EQ(h.platform->app_menu()->tree.items.at(0).text, "Uno");
    EXPECT_EQ(h.platform->app_menu_installs(), installs + 1);
    // A query changes nothing and rebuilds nothing.
    EXPECT_EQ(h.menu("text", R"({"rid":)" + one[0].dump() + R"(,"kind":"MenuItem"})"),
              success(R"("Uno")"));
    EXPECT_EQ(h.platform->app_menu_installs(), installs + 1);

    // Closed in the page, the menu stays installed and keeps working.
    EXPECT_EQ(h.call("resources", "close", R"({"rid":)" + menu[0].dump() + "}"), success("null"));
    EXPECT_EQ(h.menu("items", R"({"rid":)" + menu[0].dump() + R"(,"kind":"Menu"})"),
              failure("The resource id " + menu[0].dump() + " is invalid."));
    // Closing took the page's entry out of the table, but the installed menu still keeps its
    // objects alive and its item can be clicked.
    EXPECT_EQ(h.platform->app_menu()->tree.id, menu[1]);
    EXPECT_TRUE(h.platform->activate(*h.platform->app_menu(), "one", &h.window()));
}

// `count` plain items as an `items` payload.
Json plain_items(int count, const std::string& prefix) {
    // The ids are the prefix and a running number, `m0` to `m999` for a thousand, so a position
    // can be recognised by its id later.
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"id", prefix + std::to_string(i)}, {"text", "Item"}});
    return items;
}

// `count` references to the submenu `submenu` as an `items` payload.
Json references(const Json& submenu, int count) {
    Json items = Json::array();
    // The entries are the same reference repeated. They add places in the drawn menu but no
    // objects, which is what keeps a very large menu a small request.
    for (int i = 0; i < count; ++i) items.push_back(Json::array({submenu[0], "Submenu"}));
    return items;
}

// A submenu of a thousand items held a thousand times is one small request
// and a million drawn entries: refused where it would be installed, while the
// same submenu in two places is installed and drawn twice.
TEST(MenuCommands, AMenuThatWouldDrawTooManyEntriesIsNotInstalled) {
    // The limit counts drawn entries, and a shared submenu counts again at each place: itself and
    // its items, 1,001 entries for the submenu of a thousand. A thousand places make 1,001,000.
    MenuHarness h;
    const Json thousand = h.make("Submenu", {{"text", "Many"}, {"items", plain_items(1000, "m")}});
    const Json huge = h.make("Menu");
    const std::string huge_rid = huge[0].dump();
    // Building it is allowed: nothing is drawn yet.
    EXPECT_EQ(h.menu("append", R"({"rid":)" + huge_rid + R"(,"kind":"Menu","items":)" +
                                   references(thousand, 1000).dump() + "}"),
              success("null"));
    const auto default_menu = h.platform->app_menu()->tree.id;
    const int installs = h.platform->app_menu_installs();
    const std::string too_many = menu::too_many_entries_text();
    // Command and body joined by a bar and split at the first one. These three are the calls that
    // would draw the menu.
    const std::string installing[] = {
        R"(set_as_app_menu|{"rid":)" + huge_rid + "}",
        R"(set_as_window_menu|{"rid":)" + huge_rid + "}",
        R"(popup|{"rid":)" + huge_rid + R"(,"kind":"Menu"})",
    };
    for (const std::string& call : installing) {
        const auto bar = call.find('|');
        EXPECT_EQ(h.menu(call.substr(0, bar), call.substr(bar + 1)), failure(too_many)) << call;
    }
    // A refusal must come before anything is replaced: the start-up menu stands, nothing was
    // installed again, the window has no menu of its own and no popup was recorded.
    EXPECT_EQ(h.platform->app_menu()->tree.id, default_menu);
    EXPECT_EQ(h.platform->app_menu_installs(), installs);
    EXPECT_EQ(h.platform->window_menu(h.window()), nullptr);
    EXPECT_TRUE(h.platform->popups().empty());

    // Shared in two places: legal, drawn at both.
    const Json twice = h.make("Menu", {{"items", references(thousand, 2)}});
    const std::string twice_rid = twice[0].dump();
    ASSERT_EQ(h.menu("set_as_app_menu", R"({"rid":)" + twice_rid + "}").kind, "ok");
    ASSERT_EQ(h.platform->app_menu()->tree.items.size(), 2u);
    // Both places must carry the full submenu, 2 × 1,001 = 2,002 entries, well within the limit.
    EXPECT_EQ(h.platform->app_menu()->tree.items[1].items.size(), 1000u);

    // Changes that would take the installed menu past the limit are refused
    // and leave the objects and the drawn menu as they were: more places for
    // the submenu, or more items in the submenu it already shows twice.
    const int before = h.platform->app_menu_installs();
    // Eight more places beside the two give 10 × 1,001 = 10,010 entries, just past 10,000.
    EXPECT_EQ(h.menu("append", R"({"rid":)" + twice_rid + R"(,"kind":"Menu","items":)" +
                                   references(thousand, 8).dump() + "}"),
              failure(too_many));
    // (A web view holds a bounded number of objects: a shared submenu of a
    // hundred grows the drawn menu by many entries with few of them.)
    const Json hundred = h.make("Submenu", {{"text", "Some"}, {"items", plain_items(100, "s")}});
    // Forty places of a submenu of a hundred add 40 × 101 = 4,040 entries to the shared submenu.
    // Added once, the total would be 6,042 and fit; drawn at both places it is 2 × 5,041 = 10,082.
    // The check must therefore measure the installed menu and not just the submenu being changed.
    EXPECT_EQ(h.menu("insert", R"({"rid":)" + thousand[0].dump() +
                                   R"(,"kind":"Submenu","position":3,"items":)" +
                                   references(hundred, 40).dump() + "}"),
              failure(too_many));
    EXPECT_EQ(h.ok("items", R"({"rid":)" + twice_rid + R"(,"kind":"Menu"})").size(), 2u);
    const Json kept = h.ok("items", R"({"rid":)" + thousand[0].dump() + R"(,"kind":"Submenu"})");
    ASSERT_EQ(kept.size(), 1000u);
    // Position 3 still holds its first item, so the refused insert did not leave the new entries
    // in the list.
    EXPECT_EQ(kept[3][1], "m3");
    EXPECT_EQ(h.platform->app_menu_installs(), before);
    // A change up to the limit still goes through: 2 × 1,001 + 79 × 101 + 19
    // entries is 10,000; one more is refused.
    Json fill = references(hundred, 79);
    // Pushed one by one, to keep `fill` a flat list of references and payloads; pushing the array
    // itself would nest it.
    for (const Json& item : plain_items(19, "p")) fill.push_back(item);
    EXPECT_EQ(h.menu("append",
                     R"({"rid":)" + twice_rid + R"(,"kind":"Menu","items":)" + fill.dump() + "}"),
              success("null"));
    // Places directly in the menu, not drawn entries: 2 + 79 + 19 = 100. The limit is inclusive,
    // so reaching 10,000 exactly is accepted.
    EXPECT_EQ(h.platform->app_menu()->tree.items.size(), 100u);
    EXPECT_EQ(h.menu("append", R"({"rid":)" + twice_rid + R"(,"kind":"Menu","items":)" +
                                   plain_items(1, "q").dump() + "}"),
              failure(too_many));
}

// Submenus nested `levels` deep, as one payload, the innermost holding one item.
Json nested(int levels) {
    // The plain item is the first level, so the loop wraps it levels - 1 times. nested(1) is a
    // list with one item, and nested(2) one submenu holding it.
    Json inner = plain_items(1, "leaf");
    for (int i = 0; i < levels - 1; ++i)
        inner = Json::array({{{"text", "Level"}, {"items", std::move(inner)}}});
    return inner;
}

TEST(MenuCommands, AMenuNestedTooDeepIsNotInstalled) {
    MenuHarness h;
    const std::string too_deep = menu::too_deep_text();
    // The limit itself, one past it, and a depth far beyond.
    const std::pair<int, PageAnswer> cases[] = {
        {static_cast<int>(menu::kMaxMenuDepth), success("null")},
        {static_cast<int>(menu::kMaxMenuDepth) + 1, failure(too_deep)},
        {40, failure(too_deep)},
    };
    for (const auto& [levels, expected] : cases) {
        // `make` expects success at each depth: a menu that is too deep may be built, and is
        // refused when it would be shown.
        const Json menu = h.make("Menu", {{"items", nested(levels)}});
        EXPECT_EQ(h.menu("popup", R"({"rid":)" + menu[0].dump() + R"(,"kind":"Menu"})"), expected)
            << levels << " levels";
    }
}

TEST(MenuCommands, WindowMenusAnswerThePreviousOne) {
    MenuHarness h;
    const Json first = h.make("Menu", {{"items", Json::array({{{"id", "f"}, {"text", "F"}}})}});
    const Json second = h.make("Menu");
    // The window had no menu of its own before, so there is no previous one to answer and the
    // result is null.
    EXPECT_EQ(h.menu("set_as_window_menu", R"({"rid":)" + first[0].dump() + "}"), success("null"));
    const auto* installed = h.platform->window_menu(h.window());
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->tree.id, first[1]);
    // The label is given here and left out above, and both calls mean the same window. The answer
    // refers to the menu replaced, recognised by its menu id.
    const Json previous =
        h.ok("set_as_window_menu", R"({"rid":)" + second[0].dump() + R"(,"window":"main"})");
    EXPECT_EQ(previous[1], first[1]);
    // Asked from the platform again, because the entry fetched earlier described the menu that has
    // now been replaced.
    EXPECT_EQ(h.platform->window_menu(h.window())->tree.id, second[1]);
    // An empty label names the caller's window, as no label does.
    const Json again =
        h.ok("set_as_window_menu", R"({"rid":)" + first[0].dump() + R"(,"window":""})");
    // The menus change places once more: the first is back on the window and the second is the
    // previous one.
    EXPECT_EQ(again[1], second[1]);
    EXPECT_EQ(h.platform->window_menu(h.window())->tree.id, first[1]);
    EXPECT_EQ(
        h.menu("set_as_window_menu", R"({"rid":)" + second[0].dump() + R"(,"window":"nowhere"})"),
        failure("window not found"));
}

TEST(MenuCommands, PopupsShowAtLogicalPointsOrAtThePointer) {
    // A scale of 2 makes logical and physical points differ, so a missing conversion would show.
    MenuHarness h(2);
    const Json menu = h.make("Menu", {{"items", Json::array({{{"id", "x"}, {"text", "X"}}})}});
    const std::string base = R"({"rid":)" + menu[0].dump() + R"(,"kind":"Menu")";
    EXPECT_EQ(h.menu("popup", base + R"(,"at":{"Logical":{"x":10.5,"y":20}}})"), success("null"));
    EXPECT_EQ(h.menu("popup", base + R"(,"at":{"Physical":{"x":100,"y":40}}})"), success("null"));
    EXPECT_EQ(h.menu("popup", base + "}"), success("null"));
    // An empty label names the caller's window, as no label does.
    EXPECT_EQ(h.menu("popup", base + R"(,"window":""})"), success("null"));
    const auto& popups = h.platform->popups();
    ASSERT_EQ(popups.size(), 4u);
    // A logical position passes unchanged, fractions included; the physical 100, 40 is divided by
    // the scale into 50, 20.
    EXPECT_EQ(popups[0].position, (LogicalPosition{10.5, 20}));
    EXPECT_EQ(popups[1].position, (LogicalPosition{50, 20}));  // at scale 2
    // Without `at` the position stays unset, which is how the platform is told to use the pointer.
    EXPECT_FALSE(popups[2].position);
    EXPECT_EQ(popups[0].window, &h.window());
    EXPECT_EQ(popups[3].window, &h.window());
    EXPECT_EQ(popups[0].tree.items.at(0).id, "x");
    EXPECT_EQ(h.menu("popup", base + R"(,"window":"nowhere"})"), failure("window not found"));
    EXPECT_EQ(h.menu("popup", base + R"(,"at":{"Sideways":{"x":1,"y":2}}})"),
              failure(args_failure(
                  "at", "popup", "unknown variant `Sideways`, expected `Physical` or `Logical`")));
}

TEST(MenuCommands, AnOpenContextMenuShowsEachChangeUntilItCloses) {
    MenuHarness h;
    const Json menu = h.make("Menu", {{"items", Json::array({{{"id", "a"}, {"text", "A"}}})}});
    const std::string rid = menu[0].dump();
    ASSERT_EQ(h.menu("popup", R"({"rid":)" + rid + R"(,"kind":"Menu"})"), success("null"));
    const Json a = h.ok("get", R"({"rid":)" + rid + R"(,"kind":"Menu","id":"a"})");
    const std::string item = R"({"rid":)" + a[0].dump() + R"(,"kind":"MenuItem")";

    // Each kind of change, applied while the menu is open, is shown in it.
    struct Change {
        // `body` is the whole payload, and `check` looks at the tree the popup shows after the
        // call.
        std::string command, body;
        std::function<void(const platform::MenuTree&)> check;
    };
    // The changes build on each other: the append makes two entries, and removing position 0 then
    // leaves the late one alone. Changing their order breaks the checks.
    const std::vector<Change> changes{
        {"set_text", item + R"(,"text":"&Again"})",
         [](const platform::MenuTree& tree) { EXPECT_EQ(tree.items.at(0).text, "&Again"); }},
        {"set_enabled", item + R"(,"enabled":false})",
         [](const platform::MenuTree& tree) { EXPECT_FALSE(tree.items.at(0).enabled); }},
        {"append",
         R"({"rid":)" + rid +
             R"(,"kind":"Menu","items":[{"id":"late","text":"Late","checked":true}]})",
         [](const platform::MenuTree& tree) {
             ASSERT_EQ(tree.items.size(), 2u);
             EXPECT_EQ(tree.items[1].id, "late");
             EXPECT_TRUE(tree.items[1].checked);
         }},
        {"remove_at", R"({"rid":)" + rid + R"(,"kind":"Menu","position":0})",
         [](const platform::MenuTree& tree) {
             ASSERT_EQ(tree.items.size(), 1u);
             EXPECT_EQ(tree.items[0].id, "late");
         }},
    };
    // Raised once per change in the loop, so a change that is told to the popup twice, or not at
    // all, fails at that step.
    int updates = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.command);
        EXPECT_EQ(h.menu(change.command, change.body).kind, "ok");
        // The same popup is expected throughout: a change updates it while it stays open, instead
        // of showing another.
        const auto& popup = h.platform->popups().back();
        EXPECT_TRUE(popup.open);
        EXPECT_EQ(popup.updates, ++updates);
        change.check(popup.tree);
    }
    // A query shows nothing new.
    EXPECT_EQ(h.menu("items", R"({"rid":)" + rid + R"(,"kind":"Menu"})").kind, "ok");
    EXPECT_EQ(h.platform->popups().back().updates, updates);

    // Once the user has closed it, a change goes nowhere.
    h.platform->close_popups();
    EXPECT_EQ(h.menu("set_text", item + R"(,"text":"Closed"})"), success("null"));
    EXPECT_EQ(h.platform->popups().back().updates, updates);
    EXPECT_EQ(h.platform->popups().back().tree.items.at(0).id, "late");
}

TEST(MenuCommands, AWindowMenuBarChangesInPlaceAndItsItemsKeepReporting) {
    MenuHarness h;
    const Json menu = h.make(
        "Menu",
        {{"items", Json::array({{{"text", "Tools"},
                                 {"items", Json::array({{{"id", "go"},
                                                         {"text", "Go"},
                                                         {"handler", "__CHANNEL__:41"}}})}}})}});
    ASSERT_EQ(h.menu("set_as_window_menu", R"({"rid":)" + menu[0].dump() + "}"), success("null"));
    // The submenu was made from a payload, so its reference is fetched from the menu: the first
    // entry, as `[rid, id, kind]`.
    const Json tools = h.ok("items", R"({"rid":)" + menu[0].dump() + R"(,"kind":"Menu"})").at(0);
    ASSERT_EQ(tools[2], "Submenu");
    // The change is made to the submenu, not to the menu that was installed. It must still reach
    // the bar, because the bar shows that submenu.
    const Json appended =
        h.ok("append", R"({"rid":)" + tools[0].dump() +
                           R"(,"kind":"Submenu",)"
                           R"("items":[{"id":"more","text":"More","handler":"__CHANNEL__:42"}]})");
    EXPECT_EQ(appended, nullptr);
    // One update stands for the append alone; installing the menu is not counted as one.
    EXPECT_EQ(h.platform->window_menu_updates(), 1);
    const auto* installed = h.platform->window_menu(h.window());
    ASSERT_TRUE(installed);
    ASSERT_EQ(installed->tree.items.at(0).items.size(), 2u);
    EXPECT_EQ(installed->tree.items[0].items[1].id, "more");

    // The item added later reaches its channel through the bar's own reporting.
    ASSERT_TRUE(h.platform->activate(*installed, "more", &h.window()));
    h.platform->run_pending();
    EXPECT_EQ(h.evaluated().back(), bridge::channel_message_script(42, R"("more")", 0, h.origin));
}

TEST(MenuCommands, ACheckClickedInOneMenuIsShownInTheOthersShowingIt) {
    MenuHarness h;
    const Json menu = h.make("Menu", {{"items", Json::array({{{"id", "wrap"},
                                                              {"text", "Wrap"},
                                                              {"checked", false},
                                                              {"handler", "__CHANNEL__:9"}}})}});
    const std::string rid = menu[0].dump();
    ASSERT_EQ(h.menu("set_as_window_menu", R"({"rid":)" + rid + "}"), success("null"));
    // The same objects are now shown twice, on the window's bar and in an open context menu, so a
    // change to one object concerns both.
    ASSERT_EQ(h.menu("popup", R"({"rid":)" + rid + R"(,"kind":"Menu"})"), success("null"));

    // Clicked on the bar: the bar (whose clicked mark has toggled itself) and
    // the open context menu are both told, in place.
    ASSERT_TRUE(h.platform->activate(*h.platform->window_menu(h.window()), "wrap", &h.window()));
    h.platform->run_pending();
    EXPECT_EQ(h.evaluated().back(), bridge::channel_message_script(9, R"("wrap")", 0, h.origin));
    // One click, one update for each place. The bar is told as well as the popup, so both end with
    // the value the object holds.
    EXPECT_EQ(h.platform->window_menu_updates(), 1);
    EXPECT_TRUE(h.platform->window_menu(h.window())->tree.items.at(0).checked);
    EXPECT_EQ(h.platform->popups().back().updates, 1);
    EXPECT_TRUE(h.platform->popups().back().tree.items.at(0).checked);

    // Clicked in the context menu (which closes it): the bar is told.
    const auto& popup = h.platform->popups().back();
    // Copied before the popups are closed, so that the click can be played afterwards, in the
    // order of a real one: the menu closes and its choice is then reported.
    const platform::headless::HeadlessPlatform::InstalledMenu shown{popup.tree, popup.activated};
    h.platform->close_popups();
    ASSERT_TRUE(h.platform->activate(shown, "wrap", &h.window()));
    // The second click toggles back from true to false, which the bar shows by its second update.
    EXPECT_EQ(h.platform->window_menu_updates(), 2);
    EXPECT_FALSE(h.platform->window_menu(h.window())->tree.items.at(0).checked);
    const Json wrap = h.ok("get", R"({"rid":)" + rid + R"(,"kind":"Menu","id":"wrap"})");
    EXPECT_EQ(h.menu("is_checked", R"({"rid":)" + wrap[0].dump() + "}"), success("false"));
}

TEST(MenuCommands, ACheckShownTwiceInOneMenuShowsAClickOnEitherCopy) {
    MenuHarness h;
    const Json menu = h.make(
        "Menu", {{"items", Json::array({{{"id", "wrap"}, {"text", "Wrap"}, {"checked", false}}})}});
    const std::string rid = menu[0].dump();
    const Json refs = h.ok("items", R"({"rid":)" + rid + R"(,"kind":"Menu"})");
    ASSERT_EQ(refs.size(), 1u);
    // A reference to the check item the menu already holds, so the menu ends up with two places
    // for one object and not with two items of equal id.
    const Json again = Json::array({Json::array({refs[0][0], "Check"})});
    ASSERT_EQ(
        h.menu("append", R"({"rid":)" + rid + R"(,"kind":"Menu","items":)" + again.dump() + "}"),
        success("null"));
    ASSERT_EQ(h.menu("set_as_window_menu", R"({"rid":)" + rid + "}"), success("null"));
    ASSERT_EQ(h.platform->window_menu(h.window())->tree.items.size(), 2u);

    ASSERT_TRUE(h.platform->activate(*h.platform->window_menu(h.window()), "wrap", &h.window()));
    h.platform->run_pending();
    const auto& bar = h.platform->window_menu(h.window())->tree;
    EXPECT_EQ(h.platform->window_menu_updates(), 1);
    // One update sets both marks. The drawn menu has separate entries, and the copy that was not
    // clicked would keep its old mark if the tree were not sent again.
    EXPECT_TRUE(bar.items.at(0).checked);
    EXPECT_TRUE(bar.items.at(1).checked);
}

TEST(MenuShortcuts, CloseWindowTakesTheCloseRuleAndQuitEndsWithZero) {
    // Two keys of the start-up menu. The blocks below each make a harness of their own, since the
    // first two end the application.
    const platform::Accelerator ctrl_w{false, true, false, false, "W"};
    const platform::Accelerator ctrl_q{false, true, false, false, "Q"};
    {
        MenuHarness h;
        // With no listener for the close request, Ctrl+W closes the window; it is the last one, so
        // the application ends, with code 0.
        ASSERT_TRUE(h.platform->press(ctrl_w, &h.window()));
        h.platform->run_pending();
        EXPECT_TRUE(h.platform->exited());
        EXPECT_EQ(h.platform->exit_code(), 0);
    }
    {
        MenuHarness h;
        // A listener for the close request on this window holds the native close back, leaving the
        // decision to the page.
        ASSERT_EQ(h.call("event", "listen",
                         R"({"event":"vireo://close-requested",)"
                         R"("target":{"kind":"Window","label":"main"},"handler":9})")
                      .kind,
                  "ok");
        ASSERT_TRUE(h.platform->press(ctrl_w, &h.window()));
        h.platform->run_pending();
        // The same key that ended the application above now leaves the window standing, because
        // the page has not acted on the request.
        EXPECT_FALSE(h.window().destroyed());
        EXPECT_FALSE(h.platform->exited());
        // Quit does not ask: the application ends with 0 even though the page listens for close
        // requests.
        ASSERT_TRUE(h.platform->press(ctrl_q, &h.window()));
        EXPECT_TRUE(h.platform->exited());
        EXPECT_EQ(h.platform->exit_code(), 0);
    }
    {
        MenuHarness h;
        // Editing keys go to the platform's editing actions, not to the page.
        const auto before = h.evaluated().size();
        // The platform records copy for Ctrl+C and redo for Ctrl+Shift+Z, in that order, and no
        // script runs in the page.
        ASSERT_TRUE(h.platform->press({false, true, false, false, "C"}, &h.window()));
        ASSERT_TRUE(h.platform->press({true, true, false, false, "Z"}, &h.window()));
        EXPECT_EQ(h.platform->performed(),
                  (std::vector<platform::StandardAction>{platform::StandardAction::copy,
                                                         platform::StandardAction::redo}));
        EXPECT_EQ(h.evaluated().size(), before);
        // No entry of the start-up menu has this key, so the press is reported as not taken.
        EXPECT_FALSE(h.platform->press({false, true, false, false, "="}, &h.window()));
    }
}

// The commands that install or show a menu, or build one in a window's
// context, wait on the main thread and so run on workers; every other menu
// command runs on the main thread itself.
TEST(MenuCommands, TheCommandsThatWaitOnTheMainThreadRunOnWorkers) {
    const Table table = menu_group();
    // The commands expected on workers. On the main thread such a command would wait for work that
    // only the main thread can do, and neither would go on. A new command that waits this way must
    // be added here as well as marked in its row.
    const std::set<std::string> async = {"create_default", "popup", "set_as_app_menu",
                                         "set_as_window_menu"};
    for (std::string_view name : table.names()) {
        const Command* row = table.find(name);
        ASSERT_NE(row, nullptr) << name;
        // Checked in both directions for the rows of the table: a listed command must run on a
        // worker, and one that is not listed must run on the main thread.
        EXPECT_EQ(row->runs_on, async.count(std::string(name)) ? RunsOn::worker : RunsOn::main)
            << name;
    }
}

}  // namespace
}  // namespace vireo::commands
