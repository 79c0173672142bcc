#pragma once
// The authority: owns the access tables for the run and answers, for a
// command key and the window, web view and page that sent it, which resolved
// entries admit the call.

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "vireo/access/capability.hpp"
#include "vireo/access/manifest.hpp"
#include "vireo/access/origin.hpp"

namespace vireo::access {

class Authority {
public:
    Authority(Manifests manifests, ResolvedTables tables);

    Authority(const Authority&) = delete;
    Authority& operator=(const Authority&) = delete;

    // Holds the authority's lock for as long as it lives. Callers that must
    // read other state under the lock (the window a web view belongs to) take
    // it with `lock()`, read, resolve, and let it go before running any
    // handler. Any further lock is taken after this one, never before.
    class Locked {
    public:
        // The entries that admit a call of `key` from a page of kind `origin`
        // in web view `webview_label` of window `window_label` (absent when
        // the window is gone), in table order; nothing when none does.
        //
        // A key found in the denied table is refused whatever its entries
        // say. Otherwise the key is looked up by exact, case-sensitive match
        // in the resolved table, and an entry passes when its origin kind
        // agrees with `origin` (a remote entry's pattern must match the
        // origin URL) and one of its web view patterns matches
        // `webview_label` or one of its window patterns matches
        // `window_label`.
        std::optional<std::vector<ResolvedEntry>> resolve_access(
            std::string_view key, std::optional<std::string_view> window_label,
            std::string_view webview_label, const OriginKind& origin) const;

        // Whether any entry of a key that is not denied admits a page of kind
        // `origin` in that web view and window: false means that every call
        // such a page can make is refused, whatever its key.
        bool admits_origin(std::optional<std::string_view> window_label,
                           std::string_view webview_label, const OriginKind& origin) const;

        // Whether any entry of a key that is not denied admits remote pages
        // (of some URL pattern, in some window): false means that only the
        // application's own pages can ever make a call.
        bool admits_remote_pages() const;

    private:
        friend class Authority;
        Locked(const Authority& authority, std::unique_lock<std::mutex> lock)
            : authority_(authority), lock_(std::move(lock)) {}
        const Authority& authority_;
        std::unique_lock<std::mutex> lock_;
    };

    Locked lock() const { return Locked(*this, std::unique_lock(mutex_)); }

    // The lock if no thread holds it at this moment; nothing otherwise. Never
    // from a thread that already holds it.
    std::optional<Locked> try_lock() const {
        std::unique_lock held(mutex_, std::try_to_lock);
        if (!held.owns_lock()) return std::nullopt;
        return Locked(*this, std::move(held));
    }

    // Takes the lock for one lookup.
    std::optional<std::vector<ResolvedEntry>> resolve_access(
        std::string_view key, std::optional<std::string_view> window_label,
        std::string_view webview_label, const OriginKind& origin) const {
        return lock().resolve_access(key, window_label, webview_label, origin);
    }

private:
    mutable std::mutex mutex_;
    // Not read again after start-up; kept so that the authority owns all of
    // the application's access data.
    Manifests manifests_;
    ResolvedTables tables_;
};

// True when `entry` admits a call with these labels and origin kind.
bool entry_admits(const ResolvedEntry& entry, std::optional<std::string_view> window_label,
                  std::string_view webview_label, const OriginKind& origin);

}  // namespace vireo::access
