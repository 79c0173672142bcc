#pragma once
// Where a call comes from: one of the application's own pages (local) or any
// other page (remote).

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vireo/url/url.hpp"

namespace vireo::access {

// The origin kind of one request. A remote request carries the origin URL so
// that remote entries can match it against their URL patterns.
class OriginKind {
public:
    static OriginKind local() { return OriginKind(); }
    static OriginKind remote(url::Url origin) { return OriginKind(std::move(origin)); }

    bool is_local() const { return !remote_.has_value(); }
    // The origin URL of a remote request; nothing for a local one.
    const std::optional<url::Url>& remote_url() const { return remote_; }

private:
    OriginKind() = default;
    explicit OriginKind(url::Url origin) : remote_(std::move(origin)) {}
    std::optional<url::Url> remote_;
};

// The URL the shell serves its own assets from ("vireo://localhost").
url::Url app_asset_url();

// `base` is the URL the build loads its pages from: the frontend URL, the
// development URL in a development build, or the asset URL when the build has
// neither.
//
// Local when the first of these holds, remote otherwise:
//  1. the origin has the asset URL's scheme and host;
//  2. the origin has the base's scheme, host and port (the parser drops a
//     scheme's default port, so "https://a:443" and "https://a" are equal);
//     paths do not matter;
//  3. the origin's scheme is one of `extra_schemes`, schemes the application
//     or its command groups registered with the shell.
OriginKind classify_origin(const url::Url& origin, const url::Url& base,
                           std::span<const std::string> extra_schemes = {});

// Regular expressions over a document's URL, one of which matches the URL of
// every document that `classify_origin` (with the same base and schemes)
// calls local, whatever its path: a page whose URL matches none of them can
// never be admitted unless a remote entry admits it. They are written in the
// subset of regular expressions that both WebKit's content rules and
// ECMAScript read alike (anchors, escaped characters, character classes), are
// matched without regard to case, and may match more than the local URLs: the
// web process uses them to drop early what the access check would refuse,
// and the check itself stays the gate.
std::vector<std::string> local_document_patterns(const url::Url& base,
                                                 std::span<const std::string> extra_schemes = {});

}  // namespace vireo::access
