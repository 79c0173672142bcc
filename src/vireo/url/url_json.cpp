/*
 * Builds a JSON object of strings from a parsed URL's accessors.
 */
#include "vireo/url/url_json.hpp"

namespace vireo::url {

nlohmann::ordered_json components_json(const Url& url) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Insertion order is kept, so these assignments fix the member order.
    out["href"] = url.href();
    out["origin"] = url.origin();
    out["protocol"] = url.protocol();
    out["username"] = url.username();
    out["password"] = url.password();
    out["host"] = url.host();
    out["hostname"] = url.hostname();
    // Also a string: an absent port gives "", not null.
    out["port"] = url.port();
    out["pathname"] = url.pathname();
    out["search"] = url.search();
    out["hash"] = url.hash();
    return out;
}

}  // namespace vireo::url
