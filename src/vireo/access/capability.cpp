/*
 * Turns capabilities into the allow and deny tables that access checks read. For one capability at
 * a time, TableBuilder lists the admitted origins, lets a fresh Expander flatten the grants into
 * permission records, gathers those by command key and then emits the entries. The tables and the
 * scope counter live in the builder and grow from one capability to the next. A failure in any
 * capability ends the run, and the tables built so far are dropped.
 */
#include "vireo/access/capability.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace vireo::access {

namespace {

// Both members point into the Manifests given to the Expander, so those must outlive this and stay
// unmodified.
struct Granted {
    std::string_view manifest_key;
    const PermissionRecord* record;
};

// Expands the grants of one capability into the permissions they reach, each
// once, in the order first reached.
class Expander {
public:
    explicit Expander(const Manifests& manifests) : manifests_(manifests) {}

    // Walks sets depth first. `active_` holds the sets on the current path and `done_` whatever is
    // finished, so a set reached twice by separate paths is skipped, while one reached from inside
    // itself is an error. After a failure `active_` keeps its entries, so the expander must not be
    // used again.
    Result<void> expand(const std::string& qualified) {
        if (done_.contains(qualified)) return {};
        if (active_.contains(qualified)) {
            return make_error("permission set `" + qualified + "` contains itself");
        }
        // The last colon splits, because manifest keys may hold colons themselves:
        // "core:window:allow-set-size" gives "core:window" and "allow-set-size".
        const auto colon = qualified.rfind(':');
        if (colon == std::string::npos) {
            return make_error("permission `" + qualified + "` is not qualified by a manifest key");
        }
        const std::string_view manifest_key = std::string_view(qualified).substr(0, colon);
        const std::string_view local = std::string_view(qualified).substr(colon + 1);
        const auto manifest = manifests_.find(manifest_key);
        if (manifest == manifests_.end()) {
            return make_error("unknown manifest `" + std::string(manifest_key) + "` in `" +
                              qualified + "`");
        }
        const Manifest& m = manifest->second;

        const PermissionSet* set = nullptr;
        // On a name clash the default set wins over a named set, and a set over a permission.
        // Without a default set, the name is still looked up in the other two maps.
        if (local == kDefaultSet && m.default_set) {
            set = &*m.default_set;
        } else if (const auto s = m.permission_sets.find(local); s != m.permission_sets.end()) {
            set = &s->second;
        } else if (const auto p = m.permissions.find(local); p != m.permissions.end()) {
            done_.insert(qualified);
            // Stores `m.key` rather than `manifest_key`: the latter views `qualified`, which may
            // be a caller's `child` string that is gone after the loop step.
            granted_.push_back({m.key, &p->second});
            return {};
        } else {
            return make_error("unknown permission `" + qualified + "`");
        }

        active_.insert(qualified);
        for (const std::string& member : set->permissions) {
            const std::string child = member.find(':') == std::string::npos
                                          ? qualified_identifier(m.key, member)
                                          : member;
            if (auto r = expand(child); !r) return r;
        }
        active_.erase(qualified);
        done_.insert(qualified);
        return {};
    }

    const std::vector<Granted>& granted() const { return granted_; }

private:
    const Manifests& manifests_;
    std::set<std::string, std::less<>> done_;
    std::set<std::string, std::less<>> active_;
    std::vector<Granted> granted_;
};

bool applies_here(const PermissionRecord& record) {
    // No platform list means everywhere; a list that is present but empty matches nowhere.
    if (!record.platforms) return true;
    const auto& p = *record.platforms;
    return std::find(p.begin(), p.end(), kThisPlatform) != p.end();
}

// A scope list that is present but empty counts as no scope.
bool has_scope(const PermissionRecord& record) {
    return (record.allowed_scope && !record.allowed_scope->empty()) ||
           (record.denied_scope && !record.denied_scope->empty());
}

void add_scope(ScopeValues& into, const PermissionRecord& record) {
    if (record.allowed_scope) {
        into.allow.insert(into.allow.end(), record.allowed_scope->begin(),
                          record.allowed_scope->end());
    }
    if (record.denied_scope) {
        into.deny.insert(into.deny.end(), record.denied_scope->begin(), record.denied_scope->end());
    }
}

// The keys one capability reaches, with the scope values granted with them.
struct KeyGrant {
    ScopeValues scope;
    // Set once any contributing permission has scope values; an unscoped permission for the same
    // key does not clear it.
    bool scoped = false;
};

class TableBuilder {
public:
    // Checks that can fail come before the first write to `tables_`, so a failing capability
    // leaves no partial entries.
    Result<void> add(const Manifests& manifests, const Capability& capability) {
        if (capability.windows.empty() && capability.webviews.empty()) {
            return make_error("capability `" + capability.identifier +
                              "` names no window or web view");
        }
        // One origin per remote pattern, plus one for local pages: a local capability with two
        // remote patterns yields three entries for a key.
        std::vector<EntryOrigin> origins;
        if (capability.local) origins.push_back(EntryOrigin::local());
        for (const std::string& pattern : capability.remote_urls) {
            origins.push_back(EntryOrigin::remote(pattern));
        }
        if (origins.empty()) {
            return make_error("capability `" + capability.identifier + "` admits no page");
        }

        // Fresh for each capability, so a permission granted by two capabilities counts in both,
        // while repeats within one collapse.
        Expander expander(manifests);
        for (const std::string& grant : capability.permissions) {
            if (auto r = expander.expand(grant); !r) return r;
        }

        TextMap<KeyGrant> allowed;
        TextMap<KeyGrant> denied;
        for (const Granted& g : expander.granted()) {
            const PermissionRecord& record = *g.record;
            if (!applies_here(record)) continue;
            const std::string group = group_of_manifest(g.manifest_key);
            for (const std::string& command : record.allowed_commands) {
                note(allowed[command_key(group, command)], record);
            }
            for (const std::string& command : record.denied_commands) {
                note(denied[command_key(group, command)], record);
            }
            // Only a permission without commands feeds the group's global scope; otherwise its
            // values went to its command keys above.
            if (record.allowed_commands.empty() && record.denied_commands.empty() &&
                has_scope(record)) {
                add_scope(tables_.global_scopes[group], record);
            }
        }

        emit(allowed, tables_.allowed, origins, capability);
        emit(denied, tables_.denied, origins, capability);
        return {};
    }

    ResolvedTables take() { return std::move(tables_); }

private:
    static void note(KeyGrant& grant, const PermissionRecord& record) {
        if (!has_scope(record)) return;
        grant.scoped = true;
        add_scope(grant.scope, record);
    }

    // Moves the scope values out of `grants`, so a map can be emitted only once. The entries of
    // one key share one scope reference; an unscoped key gets none and uses up no number.
    void emit(TextMap<KeyGrant>& grants, CommandTable& table,
              const std::vector<EntryOrigin>& origins, const Capability& capability) {
        for (auto& [key, grant] : grants) {
            std::optional<std::uint64_t> scope;
            if (grant.scoped) {
                scope = next_scope_++;
                tables_.command_scopes.emplace(*scope, std::move(grant.scope));
            }
            auto& entries = table[key];
            for (const EntryOrigin& origin : origins) {
                entries.push_back({origin, capability.windows, capability.webviews, scope});
            }
        }
    }

    ResolvedTables tables_;
    // Shared by the allow and deny tables and across capabilities. Restarting it would make
    // `emplace` keep the older values under a reused number, and new entries would refer to the
    // wrong scope.
    std::uint64_t next_scope_ = 0;
};

}  // namespace

Result<ResolvedTables> resolve_capabilities(const Manifests& manifests,
                                            std::span<const Capability> capabilities) {
    TableBuilder builder;
    for (const Capability& capability : capabilities) {
        if (auto r = builder.add(manifests, capability); !r) return r.error();
    }
    return builder.take();
}

}  // namespace vireo::access
