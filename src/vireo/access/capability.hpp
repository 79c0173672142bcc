#pragma once
// Capabilities and the tables resolved from them: which command keys which
// windows, web views and pages may invoke.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/access/manifest.hpp"
#include "vireo/base/result.hpp"

namespace vireo::access {

// What an application grants to some of its windows and web views.
struct Capability {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;   // label patterns
    std::vector<std::string> webviews;  // label patterns
    // Whether the application's own pages are admitted.
    bool local = true;
    // Remote pages admitted, as shell-style patterns over the whole origin URL
    // (for example "https://*.example.com/").
    std::vector<std::string> remote_urls;
    // Qualified identifiers of permissions and permission sets, such as
    // "core:default" or "core:window:allow-set-size".
    std::vector<std::string> permissions;
};

// Which pages a resolved entry admits.
struct EntryOrigin {
    enum class Kind { local, remote };
    Kind kind = Kind::local;
    std::string url_pattern;  // `remote` only

    static EntryOrigin local() { return {Kind::local, {}}; }
    static EntryOrigin remote(std::string pattern) { return {Kind::remote, std::move(pattern)}; }
    bool operator==(const EntryOrigin&) const = default;
};

struct ResolvedEntry {
    EntryOrigin origin;
    std::vector<std::string> windows;    // label patterns
    std::vector<std::string> webviews;   // label patterns
    std::optional<std::uint64_t> scope;  // key into the command scope table

    bool operator==(const ResolvedEntry&) const = default;
};

// Command key -> its entries, ordered by the bytes of the key. Every list
// holds at least one entry.
using CommandTable = TextMap<std::vector<ResolvedEntry>>;

struct ScopeValues {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;

    bool operator==(const ScopeValues&) const = default;
};

using CommandScopeTable = std::map<std::uint64_t, ScopeValues>;
using GlobalScopeTable = TextMap<ScopeValues>;  // command group -> scope values

struct ResolvedTables {
    CommandTable allowed;  // the resolved command table
    CommandTable denied;
    CommandScopeTable command_scopes;
    GlobalScopeTable global_scopes;
};

// Expands every capability's grants over `manifests`: a set is replaced by
// its members (local members qualified by the set's manifest key), and each
// permission contributes its allowed commands to `allowed` and its denied
// commands to `denied`, under "plugin:" + group + "|" + command. Each key gets
// one entry per capability and admitted origin kind, carrying the
// capability's label patterns. Scope values of the permissions that grant a
// key go into the command scope table under the entry's scope reference; scope
// values of a permission without commands go into the global scope table
// under its group. Permissions restricted to other platforms grant nothing.
//
// Fails on a grant or set member that names no manifest, set or permission,
// on a set that contains itself, and on a capability that could never admit
// a call (no label patterns, or neither local nor remote pages).
Result<ResolvedTables> resolve_capabilities(const Manifests& manifests,
                                            std::span<const Capability> capabilities);

}  // namespace vireo::access
