#pragma once
// The components of a parsed URL as a JSON object, in the member order of
// the URL standard's API: href, origin, protocol, username, password, host,
// hostname, port, pathname, search, hash.

#include <nlohmann/json.hpp>

#include "vireo/url/url.hpp"

namespace vireo::url {

nlohmann::ordered_json components_json(const Url& url);

}  // namespace vireo::url
