/*
 * Assembles the application's context from compiled-in constants, reading no file or setting at
 * run time. The window, icon and build flag come from small helpers, while the URLs, version and
 * access authority can fail. The first failure is returned at once and the partly filled context
 * is dropped.
 */
#include "murmurlet/config/build_context.hpp"

#include <array>
#include <cstdint>

#include "murmurlet/config/main_capability.hpp"

namespace murmurlet::config {

using namespace vireo::config;

namespace {

// Four bytes for each pixel, 32 * 32 * 4 = 4096 in all. Too many values in the included list would
// not compile; too few would leave the tail zero.
constexpr std::array<std::uint8_t, 32 * 32 * 4> kIconPixels = {
#include "murmurlet/config/default_icon.inc"
};

vireo::Result<vireo::url::Url> parse_constant(const char* text) {
    if (auto parsed = vireo::url::parse(text)) return std::move(*parsed);
    return vireo::make_error(std::string("invalid URL constant `") + text + "`");
}

}  // namespace

bool development_build() {
#ifdef MURMURLET_DEVELOPMENT_BUILD
    // Chosen when the program is compiled, so one binary cannot switch modes.
    return true;
#else
    return false;
#endif
}

WindowConfig capsule_window() {
    WindowConfig window;
    window.label = "main";
    window.url = PageLocation::app_path("index.html");
    window.center = true;
    window.width = 380;
    window.height = 84;
    // The width and both of its limits are 380, so the three values have to change together.
    window.min_width = 380;
    window.min_height = 84;
    window.max_width = 380;
    window.resizable = false;
    window.title = kProductName;
    window.transparent = true;
    window.decorations = false;
    window.always_on_top = true;
    window.shadow = false;
    return window;
}

// The two 32s must agree with the dimensions that size kIconPixels.
Icon default_window_icon() { return Icon{kIconPixels, 32, 32}; }

vireo::Result<Context> build_context() {
    Context context;
    Config& config = context.config;

    config.identity = Identity{kProductName, kVersion, kIdentifier, std::nullopt, std::nullopt};
    config.app.windows.push_back(capsule_window());
    // Security settings keep their defaults: no policy, no freeze, no asset
    // scheme, the plain pattern, no extra headers.

    auto dev_url = parse_constant(kDevUrl);
    if (!dev_url) return std::move(dev_url).error();
    auto frontend_url = parse_constant(kFrontendUrl);
    if (!frontend_url) return std::move(frontend_url).error();
    // Both URLs are parsed and stored in either kind of build, so a malformed development URL
    // would stop a release build from starting too.
    config.build.dev_url = std::move(dev_url).value();
    config.build.frontend_url = std::move(frontend_url).value();
    config.build.development = development_build();

    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
    config.bundle.all_targets = true;
    // No plugin is configured.

    auto version = SemVer::parse(kVersion);
    // The identity above keeps the version as text; the package record needs it parsed.
    if (!version) return std::move(version).error();
    context.package_info = PackageInfo{kProductName, std::move(version).value(), kProductName,
                                       kDescription, "murmurlet"};

    auto authority = build_authority();
    if (!authority) return std::move(authority).error();
    context.authority = std::move(authority).value();

    context.default_window_icon = default_window_icon();
    // The embedded asset bundle stays empty: the page is remote.
    return context;
}

}  // namespace murmurlet::config
