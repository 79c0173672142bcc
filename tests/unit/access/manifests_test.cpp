// The built-in manifests: their shape, identifiers and default sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vireo/access/builtin_manifests.hpp"

namespace vireo::access {
namespace {

// Underscores become hyphens and a prefix is added, so "emit_to" turns into "deny-emit-to".
// Permission names use the full manifest key ("core:window:allow-set-size"), while command keys
// use the bare group ("plugin:window|set_size"); group_of_manifest bridges the two by dropping
// "core:" and leaves "log" unchanged.
TEST(Identifiers, HyphenateCommandNames) {
    EXPECT_EQ(allow_identifier("set_size"), "allow-set-size");
    EXPECT_EQ(deny_identifier("emit_to"), "deny-emit-to");
    EXPECT_EQ(allow_identifier("set_as_windows_menu_for_nsapp"),
              "allow-set-as-windows-menu-for-nsapp");
    EXPECT_EQ(qualified_identifier("core:window", "allow-set-size"), "core:window:allow-set-size");
    EXPECT_EQ(command_key("window", "set_size"), "plugin:window|set_size");
    EXPECT_EQ(group_of_manifest("core:window"), "window");
    EXPECT_EQ(group_of_manifest("log"), "log");
}

class BuiltinManifests : public ::testing::Test {
protected:
    Manifests manifests = builtin_manifests();
};

// Pins the whole list, so adding or removing a command means changing its manifest's count and the
// total here. The counts add up to 160 commands, and with an allow and a deny record for each that
// makes 320 permissions.
TEST_F(BuiltinManifests, ElevenManifestsWithTheirCommandCounts) {
    // Listed in the order in which the manifests are iterated, because the two vectors are
    // compared element by element; a new manifest has to go in at its sorted place.
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"core", 0},           {"core:app", 14},  {"core:event", 4},
        {"core:image", 5},     {"core:menu", 22}, {"core:path", 8},
        {"core:resources", 1}, {"core:tray", 11}, {"core:webview", 18},
        {"core:window", 76},   {"log", 1},
    };
    std::vector<std::pair<std::string, std::size_t>> actual;
    std::size_t permissions = 0;
    for (const auto& [key, manifest] : manifests) {
        EXPECT_EQ(key, manifest.key);
        // Checked before halving, as integer division would hide an odd record: 29 permissions
        // would still report 14 commands.
        EXPECT_EQ(manifest.permissions.size() % 2, 0u) << key;
        actual.emplace_back(key, manifest.permissions.size() / 2);
        permissions += manifest.permissions.size();
        EXPECT_TRUE(manifest.permission_sets.empty()) << key;
        EXPECT_FALSE(manifest.global_scope_schema.has_value()) << key;
        // Has to be fatal, since the default set is dereferenced right after.
        ASSERT_TRUE(manifest.default_set.has_value()) << key;
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(permissions, 320u);
}

TEST_F(BuiltinManifests, EveryCommandHasOneAllowAndOneDenyPermission) {
    const Manifest& window = manifests.at("core:window");

    const PermissionRecord& allow = window.permissions.at("allow-set-size");
    // Only two fields are filled in and the whole record is compared, so any other field that is
    // set in the manifest makes the test fail.
    PermissionRecord expected_allow;
    expected_allow.identifier = "allow-set-size";
    expected_allow.allowed_commands = {"set_size"};
    EXPECT_EQ(allow, expected_allow);

    const PermissionRecord& deny = window.permissions.at("deny-set-size");
    PermissionRecord expected_deny;
    expected_deny.identifier = "deny-set-size";
    expected_deny.denied_commands = {"set_size"};
    EXPECT_EQ(deny, expected_deny);

    // Every record, in every manifest, follows that one pattern.
    for (const auto& [key, manifest] : manifests) {
        for (const auto& [id, record] : manifest.permissions) {
            EXPECT_EQ(id, record.identifier);
            // The prefix decides which command list must hold the single command and which must be
            // empty. An identifier with neither prefix stops the test, so a third kind of record
            // cannot slip through as a denial.
            const bool is_allow = id.starts_with("allow-");
            ASSERT_TRUE(is_allow || id.starts_with("deny-")) << id;
            const auto& commands = is_allow ? record.allowed_commands : record.denied_commands;
            const auto& other = is_allow ? record.denied_commands : record.allowed_commands;
            // Fatal, because commands[0] is read below and would be out of bounds on an empty
            // list.
            ASSERT_EQ(commands.size(), 1u) << id;
            EXPECT_TRUE(other.empty()) << id;
            // Rebuilds the identifier from the command, which ties the two together: a record
            // "allow-set-size" that listed another command would fail here.
            EXPECT_EQ(id, is_allow ? allow_identifier(commands[0]) : deny_identifier(commands[0]));
            EXPECT_FALSE(record.description || record.allowed_scope || record.denied_scope ||
                         record.platforms || record.version)
                << id;
        }
    }
}

TEST_F(BuiltinManifests, ShellVersionCommandCarriesTheShellBrand) {
    const Manifest& app = manifests.at("core:app");
    EXPECT_EQ(app.permissions.at("allow-vireo-version").allowed_commands,
              std::vector<std::string>{"vireo_version"});
    EXPECT_EQ(app.permissions.at("deny-vireo-version").denied_commands,
              std::vector<std::string>{"vireo_version"});
}

// A shorter identifier comes before a longer one that begins with it, so "allow-emit" precedes
// "allow-emit-to", and all the allow records precede the deny records.
TEST_F(BuiltinManifests, PermissionsAreOrderedByIdentifierBytes) {
    const Manifest& event = manifests.at("core:event");
    std::vector<std::string> ids;
    for (const auto& entry : event.permissions) ids.push_back(entry.first);
    EXPECT_EQ(ids, (std::vector<std::string>{"allow-emit", "allow-emit-to", "allow-listen",
                                             "allow-unlisten", "deny-emit", "deny-emit-to",
                                             "deny-listen", "deny-unlisten"}));
}

// Unlike the permissions, these lists are not sorted: "allow-version" stands before "allow-name".
// The comparison is therefore exact, and sorting the lists would break it.
TEST_F(BuiltinManifests, DefaultSetsKeepTheirStoredOrder) {
    EXPECT_EQ(manifests.at("core").default_set->permissions,
              (std::vector<std::string>{
                  "core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(manifests.at("core:app").default_set->permissions,
              (std::vector<std::string>{"allow-version", "allow-name", "allow-vireo-version",
                                        "allow-identifier", "allow-bundle-type",
                                        "allow-register-listener", "allow-remove-listener"}));
    EXPECT_EQ(manifests.at("core:webview").default_set->permissions,
              (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                        "allow-webview-size", "allow-internal-toggle-devtools"}));
    EXPECT_EQ(manifests.at("log").default_set->permissions, std::vector<std::string>{"allow-log"});
}

TEST_F(BuiltinManifests, DefaultSetMembersArePermissionsOfTheirManifest) {
    for (const auto& [key, manifest] : manifests) {
        // The "core" manifest has no permissions of its own; its default set names the default
        // sets of other manifests and is checked separately below.
        if (key == "core") continue;
        for (const std::string& member : manifest.default_set->permissions) {
            // A default set may only grant, so a deny permission in it fails even if the manifest
            // has it.
            EXPECT_TRUE(member.starts_with("allow-")) << key << " " << member;
            EXPECT_TRUE(manifest.permissions.contains(member)) << key << " " << member;
        }
    }
    for (const std::string& member : manifests.at("core").default_set->permissions) {
        // Cuts at the last colon, since manifest keys contain one themselves: "core:path:default"
        // gives "core:path", where cutting at the first would give just "core" and always pass.
        const std::string manifest_key = member.substr(0, member.rfind(':'));
        EXPECT_TRUE(manifests.contains(manifest_key)) << member;
    }
}

}  // namespace
}  // namespace vireo::access
