#include "vireo/access/origin.hpp"

#include <algorithm>
#include <string_view>

#include "vireo/brand.hpp"

namespace vireo::access {

namespace {

bool same_scheme_and_host(const url::Url& a, const url::Url& b) {
    return a.scheme() == b.scheme() && a.has_host() == b.has_host() && a.hostname() == b.hostname();
}

std::string escaped(std::string_view literal) {
    std::string out;
    for (char c : literal) {
        if (std::string_view("\\^$.*+?()[]{}|").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// The URLs of `scheme` and `host` (and `port`, when given), whatever
// follows the authority. A URL of a special scheme always has a path after
// its host; any other may end at the host or the port.
void add_authority(std::vector<std::string>& out, const url::Url& url,
                   std::optional<std::string> port) {
    if (!url.has_host()) {
        out.push_back("^" + escaped(url.scheme()) + ":");
        return;
    }
    std::string prefix = "^" + escaped(url.scheme()) + "://" + escaped(url.hostname());
    if (!port) {
        // Any port: the authority may go on with one.
        out.push_back(prefix + "[:/?#]");
        out.push_back(prefix + "$");
        return;
    }
    if (!port->empty()) prefix += ":" + *port;
    if (url.is_special()) {
        out.push_back(prefix + "/");
        return;
    }
    out.push_back(prefix + "[/?#]");
    out.push_back(prefix + "$");
}

}  // namespace

url::Url app_asset_url() {
    // The brand constant is a fixed, valid absolute URL.
    static const url::Url asset = *url::parse(brand::kAppBaseUrl);
    return asset;
}

OriginKind classify_origin(const url::Url& origin, const url::Url& base,
                           std::span<const std::string> extra_schemes) {
    const url::Url asset = app_asset_url();
    if (same_scheme_and_host(origin, asset)) return OriginKind::local();
    if (same_scheme_and_host(origin, base) && origin.port() == base.port()) {
        return OriginKind::local();
    }
    const auto scheme = origin.scheme();
    if (std::any_of(extra_schemes.begin(), extra_schemes.end(),
                    [&](const std::string& s) { return s == scheme; })) {
        return OriginKind::local();
    }
    return OriginKind::remote(origin);
}

std::vector<std::string> local_document_patterns(const url::Url& base,
                                                 std::span<const std::string> extra_schemes) {
    std::vector<std::string> patterns;
    add_authority(patterns, app_asset_url(), std::nullopt);
    add_authority(patterns, base, base.port());
    for (const std::string& scheme : extra_schemes) patterns.push_back("^" + escaped(scheme) + ":");
    return patterns;
}

}  // namespace vireo::access
