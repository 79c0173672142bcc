// The app group: the product's identity answers, the shell version, and the
// bundle type read from the marker a packaging step overwrites.

#include "vireo/commands/app/app_info.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "murmurlet/config/build_context.hpp"
#include "vireo/brand.hpp"

namespace vireo::commands::app {
namespace {

TEST(AppIdentity, AnswersFromTheContext) {
    config::Context context;
    context.package_info.name = "Example";
    context.package_info.version = {2, 5, 1, "beta.1", "build.7"};
    context.config.identity.identifier = "org.example.thing";
    context.config.identity.version = "9.9.9";  // the package version is what counts
    EXPECT_EQ(name(context), "Example");
    EXPECT_EQ(version(context), "2.5.1-beta.1+build.7");
    EXPECT_EQ(identifier(context), "org.example.thing");
}

TEST(AppIdentity, TheProductsAnswers) {
    auto context = murmurlet::config::build_context();
    ASSERT_TRUE(context) << context.error().message;
    EXPECT_EQ(name(*context), "Murmurlet");
    EXPECT_EQ(version(*context), "1.0.0");
    EXPECT_EQ(identifier(*context), "com.murmurlet.app");
}

TEST(AppShellVersion, IsTheShellsVersion) {
    EXPECT_EQ(shell_version(), brand::kShellVersion);
    EXPECT_EQ(shell_version(), "0.1.0");
}

TEST(BundleType, FromTheMarkersEnding) {
    const std::pair<const char*, const char*> cases[] = {
        {"__VIREO_BUNDLE_TYPE_VAR_DEB", "deb"},
        {"__VIREO_BUNDLE_TYPE_VAR_RPM", "rpm"},
        {"__VIREO_BUNDLE_TYPE_VAR_APP", "appimage"},
        {"__VIREO_BUNDLE_TYPE_VAR_MSI", "msi"},
        {"__VIREO_BUNDLE_TYPE_VAR_NSS", "nsis"},
        {"__VIREO_BUNDLE_TYPE_VAR_UNK", "app"},
        {"__VIREO_BUNDLE_TYPE_VAR_deb", "app"},
        {"__VIREO_BUNDLE_TYPE_VAR_XYZ", "app"},
        // Only the length and the ending count.
        {"xxxxxxxxxxxxxxxxxxxxxxxxDEB", "deb"},
        // Any other length is unmarked.
        {"__VIREO_BUNDLE_TYPE_VAR_DEBX", "app"},
        {"__VIREO_BUNDLE_TYPE_VARDEB", "app"},
        {"DEB", "app"},
        {"", "app"},
    };
    for (const auto& [marker, type] : cases) {
        EXPECT_EQ(bundle_type_for_marker(marker), type) << marker;
    }
}

TEST(BundleType, AsBuiltTheMarkerIsUnknown) {
    EXPECT_EQ(bundle_type_marker(), brand::kBundleTypeMarker);
    EXPECT_EQ(bundle_type(), "app");
}

std::vector<char> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string run(const std::filesystem::path& program) {
    std::string output;
    FILE* pipe = ::popen(program.c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    int status = ::pclose(pipe);
    if (status != 0) output += "<status " + std::to_string(status) + ">";
    return output;
}

// What a packaging step does: find the marker's bytes in the executable,
// overwrite the last three letters in place, and the program answers the
// new type.
TEST(BundleType, APackagingStepCanMarkTheExecutable) {
    const std::filesystem::path probe = VIREO_BUNDLE_TYPE_PROBE;
    std::vector<char> bytes = read_file(probe);
    ASSERT_FALSE(bytes.empty()) << probe;

    const std::string_view marker = brand::kBundleTypeMarker;
    std::vector<std::size_t> found;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), marker.begin(), marker.end())) != bytes.end(); ++at) {
        found.push_back(static_cast<std::size_t>(at - bytes.begin()));
    }
    // Exactly once, or a packaging step could not know which to overwrite.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(run(probe), "app\n");

    char directory_pattern[] = "/tmp/vireo-bundle-type-XXXXXX";
    ASSERT_NE(::mkdtemp(directory_pattern), nullptr);
    const std::filesystem::path directory = directory_pattern;
    const std::pair<const char*, const char*> codes[] = {
        {"DEB", "deb\n"}, {"APP", "appimage\n"}, {"NSS", "nsis\n"}, {"ABC", "app\n"}};
    for (const auto& [code, expected] : codes) {
        std::vector<char> patched = bytes;
        std::copy_n(code, 3,
                    patched.begin() + static_cast<std::ptrdiff_t>(found[0] + marker.size() - 3));
        const std::filesystem::path copy = directory / (std::string("probe-") + code);
        {
            std::ofstream out(copy, std::ios::binary);
            out.write(patched.data(), static_cast<std::streamsize>(patched.size()));
        }
        ASSERT_EQ(::chmod(copy.c_str(), 0700), 0);
        EXPECT_EQ(run(copy), expected) << code;
    }

    // A marker that a zero byte makes shorter has another length, whatever
    // the bytes after the zero say.
    std::vector<char> shortened = bytes;
    std::copy_n("DEB\0DEB", 7,
                shortened.begin() + static_cast<std::ptrdiff_t>(found[0] + marker.size() - 7));
    const std::filesystem::path copy = directory / "probe-short";
    {
        std::ofstream out(copy, std::ios::binary);
        out.write(shortened.data(), static_cast<std::streamsize>(shortened.size()));
    }
    ASSERT_EQ(::chmod(copy.c_str(), 0700), 0);
    EXPECT_EQ(run(copy), "app\n");

    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vireo::commands::app
