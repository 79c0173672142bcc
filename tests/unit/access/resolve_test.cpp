// Expanding capabilities over manifests into the resolved tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vireo/access/capability.hpp"

namespace vireo::access {
namespace {

// Builds a permission that allows one command. The identifier comes from allow_identifier, which
// turns underscores into hyphens: `read_file` becomes `allow-read-file`, the name the sets and
// grants below use.
PermissionRecord allow(const std::string& command) {
    PermissionRecord r;
    r.identifier = allow_identifier(command);
    r.allowed_commands = {command};
    return r;
}

// The counterpart for denying: `write_file` gives `deny-write-file`, with the command in
// denied_commands and allowed_commands left empty.
PermissionRecord deny(const std::string& command) {
    PermissionRecord r;
    r.identifier = deny_identifier(command);
    r.denied_commands = {command};
    return r;
}

void add(Manifest& m, PermissionRecord r) {
    // The identifier is copied out first, because it serves both as the map key and as a field of
    // the record that is moved in after it.
    std::string id = r.identifier;
    m.permissions.emplace(std::move(id), std::move(r));
}

// A group "demo" with a few commands, a named set, a scoped permission, one
// restricted to another platform and one that carries only global scope;
// plus a bundle manifest "core" whose default set names demo's default.
Manifests demo_manifests() {
    Manifest demo;
    demo.key = "core:demo";
    // Four commands with an allow and a deny permission each, so that a test can grant either side
    // of a command without building records of its own.
    for (const char* c : {"read_file", "write_file", "list", "mac_only"}) {
        add(demo, allow(c));
        add(demo, deny(c));
    }
    // Starts as a copy of the plain allow record, so it still allows `read_file`. The new
    // identifier has to be set before add, since emplace keeps the record already stored under
    // `allow-read-file` and would drop this one.
    PermissionRecord scoped = allow("read_file");
    scoped.identifier = "allow-read-home";
    scoped.allowed_scope = std::vector<nlohmann::json>{{{"path", "$HOME/*"}}};
    scoped.denied_scope = std::vector<nlohmann::json>{{{"path", "$HOME/.ssh/*"}}};
    add(demo, scoped);
    // Changed in place after insertion; at() throws if the identifier were spelled differently
    // from what allow_identifier makes of `mac_only`.
    demo.permissions.at("allow-mac-only").platforms =
        std::vector<TargetPlatform>{TargetPlatform::macos};
    // Names no command at all, so its scope belongs to no command entry and ends up in the global
    // scope of the group.
    PermissionRecord global;
    global.identifier = "scope-tmp";
    global.allowed_scope = std::vector<nlohmann::json>{"/tmp"};
    add(demo, global);
    demo.permission_sets.emplace(
        "files", PermissionSet{"files", "", {"allow-read-file", "allow-write-file"}});
    // Two sets that contain each other. One names its member bare, the other with the manifest
    // key, so the cycle has to be noticed across both spellings. They do no harm to the other
    // tests, because a set is expanded when something grants it.
    demo.permission_sets.emplace("loop-a", PermissionSet{"loop-a", "", {"loop-b"}});
    demo.permission_sets.emplace("loop-b", PermissionSet{"loop-b", "", {"core:demo:loop-a"}});
    // Mixes a permission and a set, both named without a key and therefore looked up in this same
    // manifest.
    demo.default_set = PermissionSet{"default", "", {"allow-list", "files"}};

    Manifest core;
    core.key = "core";
    // A reference into another manifest: the part after the last colon is the name, and what
    // precedes it, `core:demo`, is the manifest key.
    core.default_set = PermissionSet{"default", "", {"core:demo:default"}};

    Manifests manifests;
    manifests.emplace(core.key, core);
    manifests.emplace(demo.key, demo);
    return manifests;
}

// A capability for window `main` with the given grants. The other fields keep their defaults,
// which admit local pages and name no web views or remote URLs.
Capability capability(std::vector<std::string> grants) {
    Capability c;
    c.identifier = "test";
    c.windows = {"main"};
    c.permissions = std::move(grants);
    return c;
}

// Makes the manifests afresh for each call, so no test sees changes made by another.
Result<ResolvedTables> resolve(const std::vector<Capability>& capabilities) {
    return resolve_capabilities(demo_manifests(), capabilities);
}

// Keeps the order of the table, so a comparison with a list checks the order of the keys as well
// as their presence.
std::vector<std::string> keys(const CommandTable& table) {
    std::vector<std::string> out;
    for (const auto& entry : table) out.push_back(entry.first);
    return out;
}

TEST(ResolveCapabilities, SetsExpandThroughEveryLevelIntoCommandKeys) {
    // `core:default` leads to `core:demo:default`, that to `allow-list` and `files`, and `files`
    // to the read and write permissions. The keys carry `demo`, not `core:demo`.
    auto tables = resolve({capability({"core:default"})});
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    EXPECT_EQ(keys(tables->allowed),
              (std::vector<std::string>{"plugin:demo|list", "plugin:demo|read_file",
                                        "plugin:demo|write_file"}));
    EXPECT_TRUE(tables->denied.empty());
}

TEST(ResolveCapabilities, DenyPermissionsFillTheDeniedTable) {
    // The denied command has its own table and does not appear among the allowed keys.
    auto tables = resolve({capability({"core:demo:allow-list", "core:demo:deny-write-file"})});
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    EXPECT_EQ(keys(tables->allowed), std::vector<std::string>{"plugin:demo|list"});
    EXPECT_EQ(keys(tables->denied), std::vector<std::string>{"plugin:demo|write_file"});
}

TEST(ResolveCapabilities, EntriesCarryTheCapabilitysPatternsAndOrigins) {
    Capability c = capability({"core:demo:allow-list"});
    // One local and one remote origin make two entries, local first, and both repeat the full
    // window and web view patterns.
    c.windows = {"main", "aux-*"};
    c.webviews = {"view"};
    c.remote_urls = {"https://*.example.com/"};
    auto tables = resolve({c});
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    const std::vector<ResolvedEntry> expected = {
        {EntryOrigin::local(), {"main", "aux-*"}, {"view"}, std::nullopt},
        {EntryOrigin::remote("https://*.example.com/"), {"main", "aux-*"}, {"view"}, std::nullopt},
    };
    EXPECT_EQ(tables->allowed.at("plugin:demo|list"), expected);
}

TEST(ResolveCapabilities, OneEntryPerCapabilityInCapabilityOrder) {
    // `files` already contains `allow-read-file`, so this capability reaches the command twice and
    // must still add a single entry. The second capability adds the other one, which makes two.
    Capability first = capability({"core:demo:files", "core:demo:allow-read-file"});
    Capability second = capability({"core:demo:allow-read-file"});
    second.windows = {"other"};
    auto tables = resolve({first, second});
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    const auto& entries = tables->allowed.at("plugin:demo|read_file");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].windows, std::vector<std::string>{"main"});
    EXPECT_EQ(entries[1].windows, std::vector<std::string>{"other"});
}

TEST(ResolveCapabilities, ScopesGoToTheScopeTables) {
    // Three grants with three outcomes: a command with a scope, a command without one, and a scope
    // without a command.
    auto tables = resolve(
        {capability({"core:demo:allow-read-home", "core:demo:allow-list", "core:demo:scope-tmp"})});
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    const auto& read = tables->allowed.at("plugin:demo|read_file");
    ASSERT_EQ(read.size(), 1u);
    // Must hold before the next line, which dereferences the optional to find the scope in
    // command_scopes. The entry stores a reference to the scope, not its values.
    ASSERT_TRUE(read[0].scope.has_value());
    const ScopeValues& scope = tables->command_scopes.at(*read[0].scope);
    const std::vector<nlohmann::json> allow = {{{"path", "$HOME/*"}}};
    const std::vector<nlohmann::json> deny = {{{"path", "$HOME/.ssh/*"}}};
    EXPECT_EQ(scope.allow, allow);
    EXPECT_EQ(scope.deny, deny);
    EXPECT_FALSE(tables->allowed.at("plugin:demo|list")[0].scope.has_value());
    EXPECT_EQ(tables->command_scopes.size(), 1u);
    EXPECT_EQ(tables->global_scopes.at("demo").allow, std::vector<nlohmann::json>{"/tmp"});
}

TEST(ResolveCapabilities, PermissionsForOtherPlatformsGrantNothing) {
    // The macOS permission is skipped without an error, and the grant beside it still takes
    // effect.
    auto tables = resolve({capability({"core:demo:allow-mac-only", "core:demo:allow-list"})});
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    EXPECT_EQ(keys(tables->allowed), std::vector<std::string>{"plugin:demo|list"});
}

TEST(ResolveCapabilities, RefusesCapabilitiesThatCannotBeResolved) {
    Capability no_labels = capability({"core:demo:allow-list"});
    // With the web view list empty by default, clearing the windows leaves the capability with
    // nothing to apply to.
    no_labels.windows.clear();
    Capability no_pages = capability({"core:demo:allow-list"});
    // No remote URL is set, so switching off local pages leaves no origin that could be admitted.
    no_pages.local = false;
    struct Case {
        Capability capability;
        std::string message;
    };
    const std::vector<Case> cases = {
        {capability({"core:nothing:allow-list"}),
         "unknown manifest `core:nothing` in `core:nothing:allow-list`"},
        {capability({"core:demo:allow-nothing"}), "unknown permission `core:demo:allow-nothing`"},
        {capability({"allow-list"}), "permission `allow-list` is not qualified by a manifest key"},
        {capability({"core:demo:loop-a"}), "permission set `core:demo:loop-a` contains itself"},
        {no_labels, "capability `test` names no window or web view"},
        {no_pages, "capability `test` admits no page"},
    };
    // Each capability is resolved alone, so the message can come from no other case. The fatal
    // check on failure comes before error() is read.
    for (const Case& c : cases) {
        auto tables = resolve({c.capability});
        ASSERT_FALSE(tables.ok()) << c.message;
        EXPECT_EQ(tables.error().message, c.message);
    }
}

}  // namespace
}  // namespace vireo::access
