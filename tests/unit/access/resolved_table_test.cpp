// The resolved command table Murmurlet's capability expands to.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "murmurlet/config/main_capability.hpp"
#include "vireo/access/builtin_manifests.hpp"

namespace {

using vireo::access::CommandTable;
using vireo::access::EntryOrigin;
using vireo::access::ResolvedEntry;
using vireo::access::ResolvedTables;

// The two halves of a key are kept apart and joined where needed: group `event` and command
// `emit_to` make `plugin:event|emit_to`.
struct GroupKeys {
    const char* group;
    std::vector<const char*> commands;
};

// The keys the capsule page may call, written out independently of the
// manifest data.
const std::vector<GroupKeys> kExpectedKeys = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "vireo_version",
      "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "set_size",
      "theme",
      "title"}},
};

// Resolves the application's capability against the built-in manifests before each test and keeps
// the resulting tables for the test to inspect. The tests then look at the same data from
// different sides: the exact set of keys, the entry behind each key, the companion tables, and
// single keys chosen for being present or absent.
class MurmurletTables : public ::testing::Test {
protected:
    void SetUp() override {
        // An array of one, because resolving takes a sequence of capabilities. That single element
        // is why each key is expected to hold exactly one entry.
        const vireo::access::Capability capabilities[] = {murmurlet::config::main_capability()};
        auto resolved =
            vireo::access::resolve_capabilities(vireo::access::builtin_manifests(), capabilities);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on empty
        // tables. The value is moved out only after this check.
        ASSERT_TRUE(resolved.ok()) << resolved.error().message;
        tables = std::move(resolved).value();
    }
    // An exact lookup with no trimming or case folding, which the misspelled keys further down
    // depend on.
    bool has(const std::string& key) const { return tables.allowed.contains(key); }

    ResolvedTables tables;
};

TEST_F(MurmurletTables, HoldsExactlyTheEightyNineKeysInByteOrder) {
    // A set both sorts the keys and merges duplicates, so a key listed twice above would show up
    // as a count below 89.
    std::set<std::string> expected;
    for (const auto& group : kExpectedKeys) {
        for (const char* command : group.commands) {
            expected.insert(std::string("plugin:") + group.group + "|" + command);
        }
    }
    // Checks the handwritten list itself before it is used as the yardstick: 7 + 4 + 5 + 22 + 8 +
    // 1 + 11 + 4 + 27 commands.
    ASSERT_EQ(expected.size(), 89u);

    // Collected in table order and compared as a vector, so a missing key, an extra key and a
    // wrong order all fail. In byte order `plugin:menu|remove` comes before
    // `plugin:menu|remove_at`, and the `webview` keys before those of `window`.
    std::vector<std::string> keys;
    for (const auto& entry : tables.allowed) keys.push_back(entry.first);
    // std::set<std::string> orders by the bytes of the key, as the table must.
    EXPECT_EQ(keys, std::vector<std::string>(expected.begin(), expected.end()));
}

TEST_F(MurmurletTables, EveryKeyHoldsOneLocalEntryForWindowMain) {
    // Local origin, window `main`, no web view patterns and no scope. A remote URL added to the
    // capability would give the keys a second entry and fail the size check below.
    const ResolvedEntry expected{EntryOrigin::local(), {"main"}, {}, std::nullopt};
    for (const auto& [key, entries] : tables.allowed) {
        ASSERT_EQ(entries.size(), 1u) << key;
        EXPECT_EQ(entries[0], expected) << key;
    }
}

TEST_F(MurmurletTables, CompanionTablesAreEmpty) {
    // With nothing denied and no scopes, the allowed table alone describes what the capability
    // grants.
    EXPECT_TRUE(tables.denied.empty());
    EXPECT_TRUE(tables.command_scopes.empty());
    EXPECT_TRUE(tables.global_scopes.empty());
}

TEST_F(MurmurletTables, KeysThatMustBeThereAndKeysThatMustNot) {
    struct Case {
        const char* key;
        bool present;
    };
    // Present and absent keys from the same groups stand side by side, so a grant that is too wide
    // shows up as well as one that is missing. The last rows differ from a real key by case, a
    // trailing space or a hyphen.
    const Case cases[] = {
        {"plugin:window|set_size", true},
        {"plugin:window|inner_size", true},
        {"plugin:window|set_position", false},  // permission exists, not granted
        {"plugin:window|close", false},
        {"plugin:window|start_dragging", false},
        {"plugin:log|log", false},  // manifest and default set exist, nothing grants them
        {"plugin:tray|new", true},
        {"plugin:tray|set_show_menu_on_left_click", true},
        {"plugin:webview|webview_size", true},
        {"plugin:webview|set_webview_size", false},
        {"plugin:app|vireo_version", true},
        {"plugin:app|app_hide", false},
        {"resize_window", false},  // bare keys never stand in the table
        {"plugin:app|resize_window", false},
        // Letter case matters.
        {"plugin:Window|set_size", false},
        {"plugin:window|Set_size", false},
        {"PLUGIN:window|set_size", false},
        {"plugin:window|set_size ", false},
        {"plugin:window|set-size", false},
    };
    for (const Case& c : cases) EXPECT_EQ(has(c.key), c.present) << c.key;
}

// Goes one step past the tables and asks the finished authority, built by the application's own
// configuration code, for its decisions.
TEST(MurmurletAuthority, AdmitsTheCapsulePageOnlyInWindowMain) {
    auto authority = murmurlet::config::build_authority();
    ASSERT_TRUE(authority.ok()) << authority.error().message;
    // The first star opens the result, the second the pointer-like value inside it, so the success
    // check above has to come first.
    const auto& a = **authority;
    const auto local = vireo::access::OriginKind::local();
    for (const auto& group : kExpectedKeys) {
        for (const char* command : group.commands) {
            const std::string key = std::string("plugin:") + group.group + "|" + command;
            EXPECT_TRUE(a.resolve_access(key, "main", "main", local)) << key;
            // Only the window label differs from the call above. The web view label is still
            // `main`, which shows that it cannot stand in for the window.
            EXPECT_FALSE(a.resolve_access(key, "other", "main", local)) << key;
        }
    }
    // Window, web view and origin are the ones admitted above, so these two refusals come from the
    // key alone.
    EXPECT_FALSE(a.resolve_access("plugin:log|log", "main", "main", local));
    EXPECT_FALSE(a.resolve_access("resize_window", "main", "main", local));
}

}  // namespace
