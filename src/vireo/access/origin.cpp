#include "vireo/access/origin.hpp"

#include <algorithm>

#include "vireo/brand.hpp"

namespace vireo::access {

namespace {

bool same_scheme_and_host(const url::Url& a, const url::Url& b) {
    return a.scheme() == b.scheme() && a.has_host() == b.has_host() && a.hostname() == b.hostname();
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

}  // namespace vireo::access
