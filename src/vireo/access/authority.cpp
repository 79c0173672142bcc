/*
 * Decides whether a page may call a command, using the allowed and denied tables fixed at
 * construction. All three queries sit on the Locked handle, so they run with the mutex held, and
 * all skip or refuse denied keys. Two of them share entry_admits, which checks the page's origin
 * before the labels.
 */
#include "vireo/access/authority.hpp"

#include <algorithm>
#include <utility>

#include "vireo/access/label_pattern.hpp"

namespace vireo::access {

namespace {

bool origin_agrees(const EntryOrigin& entry, const OriginKind& origin) {
    // A local entry never admits a remote page, and a remote entry never admits a page without a
    // remote URL.
    if (entry.kind == EntryOrigin::Kind::local) return origin.is_local();
    const auto& remote = origin.remote_url();
    return remote.has_value() && url_pattern_matches(entry.url_pattern, remote->href());
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return label_matches(pattern, label); });
}

}  // namespace

bool entry_admits(const ResolvedEntry& entry, std::optional<std::string_view> window_label,
                  std::string_view webview_label, const OriginKind& origin) {
    if (!origin_agrees(entry.origin, origin)) return false;
    if (any_matches(entry.webviews, webview_label)) return true;
    // One matching label is enough. With the window gone, only the web view patterns can admit the
    // call.
    return window_label && any_matches(entry.windows, *window_label);
}

Authority::Authority(Manifests manifests, ResolvedTables tables)
    : manifests_(std::move(manifests)), tables_(std::move(tables)) {}

std::optional<std::vector<ResolvedEntry>> Authority::Locked::resolve_access(
    std::string_view key, std::optional<std::string_view> window_label,
    std::string_view webview_label, const OriginKind& origin) const {
    const ResolvedTables& tables = authority_.tables_;
    // Denial comes first, so a key present in both tables is refused.
    if (tables.denied.find(key) != tables.denied.end()) return std::nullopt;

    const auto found = tables.allowed.find(key);
    if (found == tables.allowed.end()) return std::nullopt;

    std::vector<ResolvedEntry> admitted;
    for (const ResolvedEntry& entry : found->second) {
        // Entries are copied, so the answer stays usable after the lock is released.
        if (entry_admits(entry, window_label, webview_label, origin)) admitted.push_back(entry);
    }
    // An empty list becomes no value, so callers that receive a list can count on at least one
    // entry.
    if (admitted.empty()) return std::nullopt;
    return admitted;
}

bool Authority::Locked::admits_origin(std::optional<std::string_view> window_label,
                                      std::string_view webview_label,
                                      const OriginKind& origin) const {
    const ResolvedTables& tables = authority_.tables_;
    for (const auto& [key, entries] : tables.allowed) {
        // Skipping denied keys keeps this answer in step with resolve_access.
        if (tables.denied.find(key) != tables.denied.end()) continue;
        for (const ResolvedEntry& entry : entries) {
            if (entry_admits(entry, window_label, webview_label, origin)) return true;
        }
    }
    return false;
}

bool Authority::Locked::admits_remote_pages() const {
    const ResolvedTables& tables = authority_.tables_;
    for (const auto& [key, entries] : tables.allowed) {
        if (tables.denied.find(key) != tables.denied.end()) continue;
        for (const ResolvedEntry& entry : entries) {
            // Only the kind is looked at; labels and URL patterns are left to the check of an
            // actual call.
            if (entry.origin.kind == EntryOrigin::Kind::remote) return true;
        }
    }
    return false;
}

}  // namespace vireo::access
