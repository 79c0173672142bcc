/*
 * Derives from a page's URL the origin text that ties a script to that page.
 */
#include "vireo/bridge/script_evaluator.hpp"

namespace vireo::bridge {

std::string page_origin(const url::Url& url) {
    if (url.has_tuple_origin()) return url.origin();
    if (!url.has_host() || url.hostname().empty()) return {};
    return std::string(url.scheme()) + "://" + url.host();
}

}  // namespace vireo::bridge
