#include "vireo/shell/assets.hpp"

#include <string_view>
#include <vector>

#include "vireo/brand.hpp"
#include "vireo/bridge/text.hpp"

namespace vireo::shell {

platform::SchemeResponse serve_asset(const config::Assets& assets, const std::string& uri,
                                     const std::string& page_origin) {
    // The URL without query and fragment; the path is what follows the
    // scheme's base URL.
    std::string_view text = uri;
    text = text.substr(0, text.find_first_of("?#"));
    std::string_view path;
    if (text.starts_with(brand::kAppBaseUrl)) path = text.substr(brand::kAppBaseUrl.size());
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = bridge::text::percent_decode_lossy(path);
    if (decoded.empty()) {
        decoded = "index.html";
    } else if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }

    const std::vector<std::uint8_t>* found = nullptr;
    for (const std::string& candidate : {decoded, decoded + "/index.html", std::string("index.html")}) {
        auto it = assets.files.find(candidate);
        if (it != assets.files.end()) {
            found = &it->second;
            break;
        }
    }
    platform::SchemeResponse response;
    if (found) {
        // The bundle is empty in every context so far; serving a found
        // asset needs its MIME type, which the bundle does not carry yet.
        response.status = 200;
        response.headers = {{"Content-Type", "application/octet-stream"}};
        response.body = *found;
        return response;
    }
    const std::string message = "asset not found: " + decoded;
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", page_origin}};
    response.body.assign(message.begin(), message.end());
    return response;
}

}  // namespace vireo::shell
