// The built-in groups as the capsule page
// reaches them: through the ipc scheme, the real access check and the
// command layer, with Murmurlet's context.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "capsule_harness.hpp"
#include "vireo/access/builtin_manifests.hpp"
#include "vireo/commands/path/directories.hpp"

namespace vireo::commands {
namespace resources = model::resources;
namespace {

// One row is a call and the whole answer expected for it. The group and command are views, so they
// must point at text that outlives the row, as the string literals in these tables do. The body is
// an owned string because some rows build it from ids made at run time.
struct Case {
    std::string_view group, command;
    std::string body;
    PageAnswer expected;
};

// Runs the rows in order on one harness, so a row sees what the rows before it left behind. The
// image and resource tests depend on that: a close row is followed by rows that expect the id to
// be gone.
void run_cases(Harness& h, std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        // Kind and body are compared together, so a right text under the wrong kind still fails.
        // EXPECT rather than ASSERT lets the remaining rows run, and the printed call tells which
        // row failed.
        EXPECT_EQ(h.call(c.group, c.command, c.body), c.expected)
            << c.group << "|" << c.command << " " << c.body;
    }
}

// Two refusals are told apart here. The app group exists but has no row for the listener commands,
// so the command is named as not found; no tray group exists at all, so the answer names the
// plugin whatever the command is.
TEST(BuiltinGroups, AppAnswersTheProductsIdentity) {
    Harness h(1);
    run_cases(
        h, {
               {"app", "name", "{}", success(R"("Murmurlet")")},
               {"app", "version", "{}", success(R"("1.0.0")")},
               {"app", "identifier", "{}", success(R"("com.murmurlet.app")")},
               {"app", "bundle_type", "{}", success(R"("app")")},
               {"app", "vireo_version", "{}", success(R"("0.1.0")")},
               {"app", "register_listener", "{}", failure("Command register_listener not found")},
               {"app", "remove_listener", R"({"event":"x"})",
                failure("Command remove_listener not found")},
               {"tray", "new", R"({"options":{}})", failure("plugin tray not found")},
               {"tray", "set_title", "{}", failure("plugin tray not found")},
           });
}

// The paths in the rows are not created first: the answers are worked out from the text. A change
// that made one of these commands consult the disk would make the rows depend on the machine.
TEST(BuiltinGroups, PathOperationsAreTextOnly) {
    Harness h(1);
    // Directory 11 is expected to resolve to this path. Taking it from the process keeps the
    // expected strings right wherever the test program lies. An empty one would leave nothing to
    // tell the prefix by, so the test stops there.
    const std::string resource = path::process_environment("com.murmurlet.app").resource;
    ASSERT_FALSE(resource.empty());
    // The refusal lists the accepted codes, 1 to 23; the rows try 0 and 24, the nearest values
    // outside at either end.
    const std::string codes =
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
    // Under directory 11 a parent step becomes `_up_` and a leading slash `_root_`, so the result
    // stays below the resource directory, while directory 21 lets the absolute `/etc` replace the
    // base. Of the text operations, normalize turns `a/./b/../c/` into `a/c/`, keeping the last
    // slash; resolve starts again at the later absolute part, so `/a`, `b`, `/c`, `d` gives
    // `/c/d`; basename may strip the whole name and answer an empty string.
    run_cases(
        h,
        {
            {"path", "resolve_directory", R"({"directory":11,"path":"../x"})",
             success(Json(resource + "/_up_/x").dump())},
            {"path", "resolve_directory", R"({"directory":11,"path":"/etc/passwd"})",
             success(Json(resource + "/_root_/etc/passwd").dump())},
            {"path", "resolve_directory", R"({"directory":21,"path":"/etc"})",
             success(R"("/etc")")},
            {"path", "resolve_directory", R"({"directory":0})",
             failure("invalid args `directory` for command `resolve_directory`: invalid value: "
                     "integer `0`, expected one of: " +
                     codes)},
            {"path", "resolve_directory", R"({"directory":24})",
             failure("invalid args `directory` for command `resolve_directory`: invalid value: "
                     "integer `24`, expected one of: " +
                     codes)},
            {"path", "resolve_directory", R"({})",
             failure("invalid args `directory` for command `resolve_directory`: command "
                     "resolve_directory missing required key directory")},
            {"path", "normalize", R"({"path":"a/./b/../c/"})", success(R"("a/c/")")},
            {"path", "normalize", R"({"path":"."})", success(R"(".")")},
            {"path", "normalize", R"({"path":".."})", success(R"("..")")},
            {"path", "normalize", R"({"path":1})",
             failure("invalid args `path` for command `normalize`: invalid type: integer `1`, "
                     "expected a string")},
            {"path", "join", R"({"paths":["a","b/","../c"]})", success(R"("a/c")")},
            {"path", "resolve", R"({"paths":["/a","b","/c","d"]})", success(R"("/c/d")")},
            {"path", "dirname", R"({"path":"/tmp/a.txt"})", success(R"("/tmp")")},
            {"path", "dirname", R"({"path":"/"})", failure("path does not have a parent")},
            {"path", "extname", R"({"path":"/tmp/archive.tar.gz"})", success(R"("gz")")},
            {"path", "extname", R"({"path":"/tmp/.profile"})",
             failure("path does not have an extension")},
            {"path", "basename", R"({"path":"/tmp/file.txt","ext":".txt"})", success(R"("file")")},
            {"path", "basename", R"({"path":"/tmp/file.txt","ext":"file.txt"})", success(R"("")")},
            {"path", "basename", R"({"path":"/tmp/.."})", failure("path does not have a basename")},
            {"path", "is_absolute", R"({"path":"/a"})", success("true")},
            {"path", "is_absolute", R"({"path":"a"})", success("false")},
        });
}

// A path command's arguments are a few paths: a call that carries more than
// the group's limit is refused by its size on either transport, its body
// neither read past the limit nor parsed, and one within it is answered.
TEST(BuiltinGroups, PathCallsAreHeldToTheGroupsArgumentLimit) {
    Harness h(1);
    // ["ab","ab",...] as the bridge writes it, of about `bytes` bytes.
    auto paths_of = [](std::size_t bytes) {
        // Each round adds five bytes, so the list ends at most four bytes past the size asked for.
        // Asked for 10, it grows 1, 6, 11 and becomes `["ab","ab"]`.
        std::string list = "[";
        while (list.size() < bytes) list += "\"ab\",";
        // The last comma is overwritten by the bracket, which keeps the length and makes the list
        // valid JSON. With no round run this would overwrite the opening bracket instead, so
        // `bytes` must be at least 2.
        list.back() = ']';
        return list;
    };
    // The list alone already passes the limit by ten bytes; the object around it adds a few more.
    const std::string over = R"({"paths":)" + paths_of(kPathArgumentsLimit + 10) + "}";
    const std::string within = R"({"paths":)" + paths_of(kPathArgumentsLimit / 2) + "}";
    // The kind is empty, neither "ok" nor "error": the refusal comes from the transport before a
    // command could answer. A failure() here would mean that the body had reached the command
    // layer.
    EXPECT_EQ(h.call("path", "resolve", over),
              (PageAnswer{"", "request body is larger than 1048576 bytes"}));
    EXPECT_EQ(h.call("path", "join", over),
              (PageAnswer{"", "request body is larger than 1048576 bytes"}));
    // Other groups keep the transport's own limit.
    EXPECT_EQ(h.call("app", "version", over), success("\"1.0.0\""));
    // Half the limit is about 105,000 parts, which join to over 300,000 characters. The failure
    // about 4,095 bytes is the command's own, and so shows that a body of this size was parsed and
    // run.
    EXPECT_EQ(h.call("path", "resolve", within), failure("path would be longer than 4095 bytes"));

    // The fallback judges a long message by the first bytes, which name the
    // call.
    auto& webview = *h.platform->webviews().front();
    // Scripts evaluated earlier stay in the list, so the refusal is recognised as exactly one
    // script more than this count.
    const std::size_t before = webview.evaluated().size();
    // The callback ids stand ahead of the payload, within the first bytes. The refusal must go to
    // 8, the error id, and not to 7; otherwise the page's promise would resolve with an error text
    // or stay pending.
    h.app->on_ipc_message("main",
                          R"({"cmd":"plugin:path|resolve","callback":7,"error":8,"payload":)" +
                              over + R"(,"options":{}})",
                          h.origin, std::string(kKey));
    h.platform->run_pending();
    ASSERT_EQ(webview.evaluated().size(), before + 1);
    EXPECT_NE(
        webview.evaluated().back().find(R"(runCallback(8, "message is larger than 1048576 bytes")"),
        std::string::npos)
        << webview.evaluated().back();
}

TEST(BuiltinGroups, ImagesLiveInTheCallingWebViewsTableUntilClosed) {
    Harness h(1);
    const PageAnswer created =
        h.call("image", "new",
               R"({"rgba":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],"width":2,"height":2})");
    ASSERT_EQ(created.kind, "ok") << created.body;
    // The answer's body is the id as JSON number text, so it can be spliced unquoted into the next
    // bodies.
    const std::string rid = created.body;
    // The order of the rows is the point: size and rgba read the image, close drops it, and the
    // same id then fails for size and for a second close. In the last row 256 is refused while the
    // argument is read, before its single value is measured against the 1 × 1 size.
    run_cases(
        h, {
               {"image", "size", R"({"rid":)" + rid + "}", success(R"({"width":2,"height":2})")},
               {"image", "rgba", R"({"rid":)" + rid + "}",
                success("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]")},
               {"resources", "close", R"({"rid":)" + rid + "}", success("null")},
               {"image", "size", R"({"rid":)" + rid + "}",
                failure("The resource id " + rid + " is invalid.")},
               {"resources", "close", R"({"rid":)" + rid + "}",
                failure("The resource id " + rid + " is invalid.")},
               {"image", "from_bytes", R"({"bytes":[1]})",
                failure("decoding an image from bytes is not available in this build of Vireo")},
               {"image", "from_path", R"({"path":"/x.png"})",
                failure("decoding an image from a path is not available in this build of Vireo")},
               {"image", "new", R"({"rgba":[256],"width":1,"height":1})",
                failure("invalid args `rgba` for command `new`: invalid value: integer `256`, "
                        "expected u8")},
           });
    // A buffer shorter than its size says is refused, never read past.
    const PageAnswer short_buffer =
        h.call("image", "new", R"({"rgba":[1,2,3],"width":1,"height":1})");
    // Three values are valid bytes, but a 1 × 1 image needs four, so this failure comes from the
    // length check.
    EXPECT_EQ(short_buffer.kind, "error");
    EXPECT_NE(short_buffer.body.find("invalid args `rgba` for command `new`"), std::string::npos)
        << short_buffer.body;
}

TEST(BuiltinGroups, ResourcesCloseLooksInTheWindowsAndTheApplicationsTables) {
    Harness h(1);
    // The resources are put straight into the application's live registry, as the page has no call
    // here that would place one in either table.
    auto& tables = h.app->resources();
    // A bare resource is enough, because close does not ask what type an id holds.
    struct Held : resources::Resource {};
    const auto in_window = tables.window("main")->add(std::make_shared<Held>());
    const auto in_app = tables.application().add(std::make_shared<Held>());
    ASSERT_TRUE(in_window.ok() && in_app.ok());
    run_cases(h, {
                     {"resources", "close", R"({"rid":)" + std::to_string(*in_window) + "}",
                      success("null")},
                     {"resources", "close", R"({"rid":)" + std::to_string(*in_app) + "}",
                      success("null")},
                     {"resources", "close", R"({"rid":)" + std::to_string(*in_app) + "}",
                      failure("The resource id " + std::to_string(*in_app) + " is invalid.")},
                 });
    // A null answer alone would not tell which table was changed; both being empty shows that each
    // id was removed from the table that held it.
    EXPECT_EQ(tables.window("main")->size(), 0u);
    EXPECT_EQ(tables.application().size(), 0u);
}

// Every row of a group's table is a command of its manifest, and every
// command of the manifest, called from the capsule page, answers as the
// capsule is granted it: a granted command from its row (neither the access
// refusal nor "not found"), the ones without a row with "not found" on
// purpose, and any other with the access refusal.
TEST(BuiltinGroups, EachManifestCommandAnswersFromItsRowOrIsRefused) {
    Harness h(1);
    const auto manifests = access::builtin_manifests();
    // `without_row` names commands the capsule is granted although the table has no row for them.
    // They must answer "not found", so the access check has to let them through first.
    struct Group {
        std::string name;
        Table table;
        std::set<std::string> without_row;
    };
    // These tables serve for their names and lookups only; the calls below go through the harness.
    // That is why path_group can be given an empty environment here.
    const Group groups[] = {
        {"event", event_group(), {}},
        {"window", window_commands(), {"internal_toggle_devtools"}},
        {"webview", webview_commands(), {"internal_toggle_devtools"}},
        {"app", app_group(), {"register_listener", "remove_listener"}},
        {"path", path_group({}), {}},
        {"image", image_group(), {}},
        {"resources", resources_group(), {}},
        {"menu", menu_group(), {}},
    };
    for (const auto& group : groups) {
        const auto& manifest = manifests.at("core:" + group.name);
        // A set, because several permissions may allow the same command and one call for each is
        // enough.
        std::set<std::string> commands;
        for (const auto& [id, permission] : manifest.permissions) {
            for (const auto& command : permission.allowed_commands) commands.insert(command);
        }
        // First direction: a row that no permission of the manifest allows could not be granted by
        // name, so it fails here.
        for (std::string_view row : group.table.names()) {
            EXPECT_TRUE(commands.count(std::string(row))) << group.name << " " << row;
        }
        for (const auto& command : commands) {
            const PageAnswer refused = failure(
                "Command " + access::command_key(group.name, command) + " not allowed by ACL");
            const PageAnswer not_found = failure("Command " + command + " not found");
            // An empty body is enough. A command that needs arguments answers with its own
            // argument failure, which is neither of the two texts ruled out below and so proves
            // that its row was reached.
            const PageAnswer answer = h.call(group.name, command, "{}");
            if (group.table.find(command) != nullptr) {
                EXPECT_NE(answer, refused) << group.name << " " << command;
                EXPECT_NE(answer, not_found) << group.name << " " << command;
            } else if (group.without_row.count(command)) {
                EXPECT_EQ(answer, not_found) << group.name << " " << command;
            } else {
                // A command newly granted without a row answers "not found" and fails here until
                // it gets a row or is added to `without_row`.
                EXPECT_EQ(answer, refused) << group.name << " " << command;
            }
        }
    }
}

}  // namespace
}  // namespace vireo::commands
