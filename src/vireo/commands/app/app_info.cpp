#include "vireo/commands/app/app_info.hpp"

#include <array>
#include <utility>

#include "vireo/brand.hpp"

namespace vireo::commands::app {
namespace {

// The marker lives in the executable's data as these exact bytes, once, so
// that a packaging step can find it and overwrite the last three letters in
// place. It is written here rather than taken from brand.hpp so that no
// second copy of the text ends up in the executable, and it is read through
// volatile so that the compiler cannot fold the answer in at build time.
[[gnu::used]] volatile char bundle_type_marker_bytes[] = "__VIREO_BUNDLE_TYPE_VAR_UNK";

static_assert(sizeof(bundle_type_marker_bytes) == brand::kBundleTypeMarker.size() + 1,
              "the marker in the executable must be the brand's marker");

constexpr std::size_t kCodeLength = 3;

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kBundleTypes = {{
    {"DEB", "deb"},
    {"RPM", "rpm"},
    {"APP", "appimage"},
    {"MSI", "msi"},
    {"NSS", "nsis"},
}};

}  // namespace

std::string name(const config::Context& context) { return context.package_info.name; }

std::string version(const config::Context& context) {
    return context.package_info.version.to_string();
}

std::string identifier(const config::Context& context) {
    return context.config.identity.identifier;
}

std::string_view shell_version() { return brand::kShellVersion; }

std::string bundle_type_marker() {
    std::string out;
    for (std::size_t i = 0; i + 1 < sizeof(bundle_type_marker_bytes); ++i) {
        char byte = bundle_type_marker_bytes[i];
        if (byte == '\0') break;
        out += byte;
    }
    return out;
}

// Taken at compile time: an unoptimised build that called size() on the
// brand's text at run time would put a second copy of the marker into the
// executable, and a packaging step must find exactly one.
constexpr std::size_t kMarkerLength = brand::kBundleTypeMarker.size();

std::string bundle_type_for_marker(std::string_view marker) {
    if (marker.size() != kMarkerLength) return "app";
    std::string_view code = marker.substr(marker.size() - kCodeLength);
    for (const auto& [ending, type] : kBundleTypes) {
        if (code == ending) return std::string(type);
    }
    return "app";
}

std::string bundle_type() { return bundle_type_for_marker(bundle_type_marker()); }

}  // namespace vireo::commands::app
