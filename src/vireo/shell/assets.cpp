/*
 * Answers page requests from the application's asset table, always with a complete response. A URL
 * is reduced to a decoded path, tried against a short list of candidate files, and sent with a
 * type chosen by extension plus the configured security headers. Nothing is kept between calls.
 * The lookup does not see the request method, so the method check has to run before it, as
 * `App::on_app_request` does.
 */
#include "vireo/shell/assets.hpp"

#include <string_view>
#include <vector>

#include "vireo/brand.hpp"
#include "vireo/bridge/text.hpp"

namespace vireo::shell {

namespace {

// The types a page's own assets come in; anything else is served as bytes.
std::string_view mime_type(std::string_view path) {
    struct Type {
        std::string_view extension, mime;
    };
    // Matching is case-sensitive: "LOGO.PNG" is served as bytes. Each entry starts with its only
    // dot, so none is the tail of another ("a.mjs" does not match ".js") and their order does not
    // matter.
    static constexpr Type kTypes[] = {
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/vnd.microsoft.icon"},
        {".wasm", "application/wasm"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain"},
    };
    for (const auto& type : kTypes) {
        if (path.ends_with(type.extension)) return type.mime;
    }
    return "application/octet-stream";
}

}  // namespace

bridge::HttpAnswer serve_asset(const config::Assets& assets,
                               const config::SecuritySettings& security, const std::string& uri,
                               const std::string& page_origin) {
    // The URL without query and fragment; the path is what follows the
    // scheme's base URL.
    std::string_view text = uri;
    text = text.substr(0, text.find_first_of("?#"));
    std::string_view path;
    // A URL outside the base leaves the path empty, which leads to index.html below.
    if (text.starts_with(brand::kAppBaseUrl)) path = text.substr(brand::kAppBaseUrl.size());
    if (path.ends_with('/')) path.remove_suffix(1);
    // Decoding comes after the query is cut off, so an encoded "%3F" stays part of the file name.
    std::string decoded = bridge::text::percent_decode_lossy(path);
    if (decoded.empty()) {
        decoded = "index.html";
    } else if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }

    const std::vector<std::uint8_t>* found = nullptr;
    std::string found_path;
    // "settings/profile" tries that name, then "settings/profile/index.html", then "index.html".
    // The last lets a path that exists only in the page's own routing load the application, but a
    // misspelt script name also gets that HTML with status 200.
    for (const std::string& candidate :
         {decoded, decoded + "/index.html", std::string("index.html")}) {
        auto it = assets.files.find(candidate);
        if (it != assets.files.end()) {
            found = &it->second;
            found_path = candidate;
            break;
        }
    }
    bridge::HttpAnswer response;
    if (found) {
        // Typed by the file found, not the path asked for: "settings" answered by index.html must
        // be text/html.
        const std::string_view type = mime_type(found_path);
        response.status = 200;
        response.headers = {{"Content-Type", std::string(type)}};
        // A policy configured for the application's own pages goes with
        // its HTML, as a header; the shell never rewrites the document.
        if (type == "text/html" && security.csp) {
            response.headers.emplace_back("Content-Security-Policy", *security.csp);
        }
        // These go with every asset, not just HTML, and are appended: a configured name that is
        // already present does not replace the earlier header.
        if (security.headers) {
            for (const auto& [name, value] : *security.headers)
                response.headers.emplace_back(name, value);
        }
        response.body = *found;
        return response;
    }
    // Reached only when the table has no index.html either, since that is the last candidate.
    const std::string message = "asset not found: " + decoded;
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", page_origin}};
    response.body.assign(message.begin(), message.end());
    return response;
}

// An empty result means the request may go on.
std::optional<bridge::HttpAnswer> refuse_method(std::string_view method,
                                                const std::string& page_origin) {
    if (method == "GET" || method == "HEAD") return std::nullopt;
    constexpr std::string_view kText = "Method Not Allowed";
    bridge::HttpAnswer answer;
    answer.status = 405;
    // A script of another origin can read `Allow` only because it is exposed by name.
    answer.headers = {{"Content-Type", "text/plain"},
                      {"Allow", "GET, HEAD"},
                      {"Access-Control-Allow-Origin", page_origin},
                      {"Access-Control-Expose-Headers", "Allow"}};
    answer.body.assign(kText.begin(), kText.end());
    return answer;
}

// No page origin is given here, so unlike the other error answers this one carries no
// `Access-Control-Allow-Origin`.
bridge::HttpAnswer unclaimed_asset_answer() {
    constexpr std::string_view kText = "failed to acquire webview reference";
    bridge::HttpAnswer answer;
    answer.status = 500;
    answer.headers = {{"Content-Type", "text/plain"}};
    answer.body.assign(kText.begin(), kText.end());
    return answer;
}

}  // namespace vireo::shell
