#pragma once
// The application scheme, which serves the embedded asset bundle.

#include <string>

#include "vireo/config/context.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::shell {

// The answer for `uri`. `page_origin` is the origin of the page in the
// requesting web view. A found asset is served with its type, the
// configured policy (HTML only) and the configured extra headers; a missing
// one fails with status 500, its text, and the page's origin allowed to
// read it.
platform::SchemeResponse serve_asset(const config::Assets& assets,
                                     const config::SecuritySettings& security,
                                     const std::string& uri, const std::string& page_origin);

}  // namespace vireo::shell
