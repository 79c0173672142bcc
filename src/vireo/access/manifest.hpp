#pragma once
// Permission manifests: for each command group, the permissions that allow or
// deny its commands and the permission set it grants by default. Also the two
// naming forms every access rule uses, command keys and permission
// identifiers.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vireo::access {

// Built-in commands are invoked as "plugin:" + group + "|" + command.
inline constexpr std::string_view kCommandKeyPrefix = "plugin:";
// Manifests of built-in groups are keyed "core:" + group; the bundle manifest
// is "core" itself.
inline constexpr std::string_view kCoreManifest = "core";
inline constexpr std::string_view kCoreManifestPrefix = "core:";
// Identifier of the set each manifest grants by default.
inline constexpr std::string_view kDefaultSet = "default";

// The group a manifest's commands are invoked under: the manifest key without
// its leading "core:" ("core:window" -> "window", "log" -> "log").
std::string group_of_manifest(std::string_view manifest_key);

// "plugin:" + group + "|" + command.
std::string command_key(std::string_view group, std::string_view command);

// "allow-" / "deny-" + the command name with every underscore as a hyphen.
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

// The form that names a permission or set outside its manifest:
// manifest key + ":" + identifier inside the manifest.
std::string qualified_identifier(std::string_view manifest_key, std::string_view local_identifier);

// `linux` is a predefined macro in GNU modes of C++, hence the underscore.
enum class TargetPlatform { linux_, macos, windows, android, ios };

// The platform this build runs on; permissions restricted to other platforms
// grant nothing here.
inline constexpr TargetPlatform kThisPlatform = TargetPlatform::linux_;

struct PermissionRecord {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<nlohmann::json>> allowed_scope;
    std::optional<std::vector<nlohmann::json>> denied_scope;
    std::optional<std::vector<TargetPlatform>> platforms;  // absent: every platform
    std::optional<std::uint32_t> version;                  // positive when present

    bool operator==(const PermissionRecord&) const = default;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // Identifiers local to the set's manifest, or qualified ones (they contain
    // a colon) naming permissions of other manifests.
    std::vector<std::string> permissions;

    bool operator==(const PermissionSet&) const = default;
};

// Maps keyed by text are ordered by the bytes of the key.
template <class T>
using TextMap = std::map<std::string, T, std::less<>>;

struct Manifest {
    std::string key;
    std::optional<PermissionSet> default_set;
    TextMap<PermissionRecord> permissions;
    TextMap<PermissionSet> permission_sets;
    std::optional<nlohmann::json> global_scope_schema;

    bool operator==(const Manifest&) const = default;
};

// Manifest key -> manifest.
using Manifests = TextMap<Manifest>;

}  // namespace vireo::access
