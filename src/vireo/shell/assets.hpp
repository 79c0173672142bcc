#pragma once
// The application scheme, which serves the embedded asset bundle.

#include <string>

#include "vireo/config/context.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::shell {

// The answer for `uri`. `page_origin` is the origin of the page in the
// requesting web view.
platform::SchemeResponse serve_asset(const config::Assets& assets, const std::string& uri,
                                     const std::string& page_origin);

}  // namespace vireo::shell
