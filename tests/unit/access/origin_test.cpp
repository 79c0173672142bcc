// Classifying the origin of a call as local or remote.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "access_test_support.hpp"
#include "vireo/access/origin.hpp"

namespace vireo::access {
namespace {

using test_support::must_parse;

constexpr std::string_view kRelease = "https://murmurlet.app/capsule";
constexpr std::string_view kDevelopment = "http://localhost:3000/capsule";

struct OriginCase {
    std::string_view origin;
    bool local_in_release;
    bool local_in_development;
};

TEST(ClassifyOrigin, ReleaseAndDevelopmentBases) {
    const OriginCase cases[] = {
        // The product's web origin: with or without a path, default port
        // written out or not.
        {"https://murmurlet.app", true, false},
        {"https://murmurlet.app/", true, false},
        {"https://murmurlet.app/capsule", true, false},
        {"https://murmurlet.app/other/page?q=1#x", true, false},
        {"https://murmurlet.app:443", true, false},
        {"https://MURMURLET.app", true, false},  // hosts of special schemes are lower-cased
        // Same host under another scheme or port, or another host.
        {"http://murmurlet.app", false, false},
        {"https://murmurlet.app:8443", false, false},
        {"https://www.murmurlet.app", false, false},
        {"https://murmurlet.app.evil.example", false, false},
        {"wss://murmurlet.app", false, false},
        // The development server.
        {"http://localhost:3000", false, true},
        {"http://localhost:3000/capsule", false, true},
        {"http://localhost", false, false},
        {"http://localhost:80", false, false},
        {"http://localhost:3001", false, false},
        {"https://localhost:3000", false, false},
        {"http://127.0.0.1:3000", false, false},
        {"http://[::1]:3000", false, false},       // the same machine, but not the same host
        {"http://localhost.:3000", false, false},  // a trailing dot makes another host
        // The shell's own asset URL is local whatever the base.
        {"vireo://localhost", true, true},
        {"vireo://localhost/index.html", true, true},
        {"vireo://other", false, false},
        {"vireo://LOCALHOST", false, false},  // an opaque host keeps its case
        {"vireo://localhost:1", true, true},  // only scheme and host count here
        // Neither the bridge scheme nor anything else.
        {"ipc://localhost", false, false},
        {"asset://localhost", false, false},
        {"file:///capsule", false, false},
        {"data:text/html,hi", false, false},
        // A blob URL names its creator's origin inside its path; it is
        // classified as the URL it is, whose scheme is neither.
        {"blob:https://murmurlet.app/x", false, false},
        {"blob:http://localhost:3000/x", false, false},
    };
    const url::Url release = must_parse(kRelease);
    const url::Url development = must_parse(kDevelopment);
    for (const OriginCase& c : cases) {
        const url::Url origin = must_parse(c.origin);
        EXPECT_EQ(classify_origin(origin, release).is_local(), c.local_in_release) << c.origin;
        EXPECT_EQ(classify_origin(origin, development).is_local(), c.local_in_development)
            << c.origin;
    }
}

TEST(ClassifyOrigin, WithoutAFrontendTheAssetUrlIsTheBase) {
    const url::Url base = app_asset_url();
    EXPECT_EQ(base.href(), "vireo://localhost");
    EXPECT_TRUE(classify_origin(must_parse("vireo://localhost"), base).is_local());
    EXPECT_FALSE(classify_origin(must_parse("https://murmurlet.app"), base).is_local());
}

TEST(ClassifyOrigin, RemoteKindCarriesTheOriginUrl) {
    const auto kind = classify_origin(must_parse("https://example.org"), must_parse(kRelease));
    ASSERT_FALSE(kind.is_local());
    EXPECT_EQ(kind.remote_url().value_or(url::Url{}).href(), "https://example.org/");
    EXPECT_FALSE(OriginKind::local().remote_url().has_value());
}

TEST(ClassifyOrigin, RegisteredExtraSchemesAreLocal) {
    const std::vector<std::string> extra = {"murmur-ext"};
    const url::Url base = must_parse(kRelease);
    EXPECT_TRUE(classify_origin(must_parse("murmur-ext://anything"), base, extra).is_local());
    EXPECT_FALSE(classify_origin(must_parse("murmur-ext://anything"), base).is_local());
    EXPECT_FALSE(classify_origin(must_parse("https://example.org"), base, extra).is_local());
}

}  // namespace
}  // namespace vireo::access
