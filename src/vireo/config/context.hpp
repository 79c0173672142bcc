#pragma once
// The application context: everything the shell needs, built once at start
// and owned by the shell for the run.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vireo/base/result.hpp"
#include "vireo/config/window_config.hpp"
#include "vireo/url/url.hpp"

namespace vireo::access {
class Authority;
}

namespace vireo::config {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release;     // empty when none
    std::string build_metadata;  // empty when none
    bool operator==(const SemVer&) const = default;
    std::string to_string() const;
    static Result<SemVer> parse(std::string_view text);
};

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> schema;
};

struct BuildSettings {
    std::optional<url::Url> dev_url;
    std::optional<url::Url> frontend_url;  // a URL, not a directory of files
    bool remove_unused_commands = false;
    std::vector<std::string> additional_watch_folders;
    // Chosen at compile time: a development build loads `dev_url`.
    bool development = false;
};

struct AssetScope {
    bool enabled = false;
    std::vector<std::string> allowed_paths;
};

enum class Pattern { brownfield };

struct SecuritySettings {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool dangerous_disable_asset_csp_modification = false;
    AssetScope asset_protocol;
    Pattern pattern = Pattern::brownfield;
    std::optional<std::map<std::string, std::string>> headers;
    std::vector<std::string> capabilities;
};

struct AppSettings {
    std::vector<WindowConfig> windows;
    SecuritySettings security;
    bool macos_private_api = false;
    bool with_global_api = false;
    bool enable_gtk_app_id = false;
    // A tray icon is never configured in this shell's contexts.
};

struct BundleSettings {
    std::vector<std::string> icons;
    bool all_targets = true;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the package name
};

// Raw RGBA pixels, row by row from the top; the pixels are constant and live
// for the whole run.
struct Icon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0, height = 0;
};

struct Assets {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::map<std::string, std::vector<std::string>> csp_hashes;
    std::vector<std::string> global_hashes;
    bool empty() const { return files.empty() && csp_hashes.empty() && global_hashes.empty(); }
};

struct Config {
    Identity identity;
    AppSettings app;
    BuildSettings build;
    BundleSettings bundle;
    // Each plugin's configuration, as JSON text, by plugin name.
    std::map<std::string, std::string> plugins;
};

struct Context {
    Config config;
    PackageInfo package_info;
    Assets assets;
    Icon default_window_icon;
    std::optional<Icon> app_icon;
    std::optional<std::vector<std::string>> global_scripts;
    Pattern pattern = Pattern::brownfield;
    // Resolved access data; filled by the application's capability.
    std::shared_ptr<access::Authority> authority;
};

// The base URL for application paths: the development URL in a development
// build, otherwise the frontend URL; without one, the application scheme's
// root.
url::Url base_url(const BuildSettings& build);

// The page URL of a window.
Result<url::Url> page_url(const PageLocation& location, const BuildSettings& build);

}  // namespace vireo::config
