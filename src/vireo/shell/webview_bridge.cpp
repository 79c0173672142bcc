#include "vireo/shell/webview_bridge.hpp"

#include "vireo/bridge/scripts.hpp"
#include "vireo/bridge/text.hpp"
#include "vireo/brand.hpp"
#include "vireo/shell/app.hpp"

namespace vireo::shell {

std::vector<std::string> initialization_scripts(const App& app, const config::WindowConfig& config) {
    return initialization_scripts(app.context().config, config, app.invoke_key());
}

std::vector<std::string> initialization_scripts(const config::Config& app_config,
                                                const config::WindowConfig& config,
                                                std::string invoke_key) {
    bridge::ScriptOptions options;
    options.invoke_key = std::move(invoke_key);
    options.window_label = config.label;
    options.webview_label = config.label;
    options.freeze_prototype = app_config.app.security.freeze_prototype
                                   ? bridge::FreezePrototype::on
                                   : bridge::FreezePrototype::off;
    options.zoom_hotkeys =
        config.zoom_hotkeys_enabled ? bridge::ZoomHotkeys::on : bridge::ZoomHotkeys::off;
    return bridge::initialization_scripts(options);
}

bridge::IpcRequest to_ipc_request(platform::SchemeRequest request) {
    bridge::IpcRequest out;
    out.method = std::move(request.method);
    out.path = std::move(request.path);
    for (auto& [name, value] : request.headers) out.headers.add(std::move(name), std::move(value));
    out.body = std::move(request.body);
    return out;
}

platform::SchemeResponse to_scheme_response(bridge::HttpAnswer answer) {
    return platform::SchemeResponse{answer.status, std::move(answer.headers), std::move(answer.body)};
}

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
