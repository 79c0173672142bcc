#pragma once
// The application scheme, which serves the embedded asset bundle.

#include <optional>
#include <string>
#include <string_view>

#include "vireo/bridge/http.hpp"
#include "vireo/config/context.hpp"

namespace vireo::shell {

// The answer for `uri`. `page_origin` is the origin of the page in the
// requesting web view. A found asset is served with its type, the
// configured policy (HTML only) and the configured extra headers; a missing
// one fails with status 500, its text, and the page's origin allowed to
// read it.
bridge::HttpAnswer serve_asset(const config::Assets& assets,
                               const config::SecuritySettings& security, const std::string& uri,
                               const std::string& page_origin);

// Status 405 "Method Not Allowed", with the methods served in its Allow
// header, for a request that is neither GET nor HEAD; nothing for those two.
// Like a missing asset's failure, the page's origin may read it.
std::optional<bridge::HttpAnswer> refuse_method(std::string_view method,
                                                const std::string& page_origin);

// The answer to an application-scheme request whose web view is gone.
bridge::HttpAnswer unclaimed_asset_answer();

}  // namespace vireo::shell
