// Classifying the origin of a call as local or remote.

#include <gtest/gtest.h>

#include <regex>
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

const OriginCase kCases[] = {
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

TEST(ClassifyOrigin, ReleaseAndDevelopmentBases) {
    const url::Url release = must_parse(kRelease);
    const url::Url development = must_parse(kDevelopment);
    for (const OriginCase& c : kCases) {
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

// Whether one of `patterns` matches `text` as the web process reads them:
// regardless of case.
bool matches_any(const std::vector<std::string>& patterns, const std::string& text) {
    for (const std::string& pattern : patterns) {
        if (std::regex_search(text,
                              std::regex(pattern, std::regex::ECMAScript | std::regex::icase)))
            return true;
    }
    return false;
}

// The document patterns never leave out a local page: every URL that
// classifies as local matches, as a document's URL and as the origin the
// relay reads ("<origin>/"), for both bases and with an extra scheme.
TEST(LocalDocumentPatterns, MatchEveryLocalPage) {
    const std::vector<std::string> extra = {"murmur-ext"};
    for (std::string_view base_text :
         {kRelease, kDevelopment, std::string_view("vireo://localhost"),
          std::string_view("custom://host:5/app")}) {
        const url::Url base = must_parse(base_text);
        const auto patterns = local_document_patterns(base, extra);
        std::vector<std::string> urls;
        for (const OriginCase& c : kCases) urls.emplace_back(c.origin);
        for (const char* more :
             {"murmur-ext://anything/x", "custom://host:5", "custom://host:5/a?b",
              "custom://host:6/", "custom://host/", "vireo://localhost:7"})
            urls.emplace_back(more);
        for (const std::string& text : urls) {
            const url::Url page = must_parse(text);
            if (!classify_origin(page, base, extra).is_local()) continue;
            EXPECT_TRUE(matches_any(patterns, page.href())) << page.href() << " on " << base_text;
            if (page.has_tuple_origin()) {
                EXPECT_TRUE(matches_any(patterns, page.origin() + "/"))
                    << page.origin() << " on " << base_text;
            }
        }
    }
}

// What the web process drops early: pages of another scheme, host or port,
// the bridge scheme itself, and documents with no origin of their own.
TEST(LocalDocumentPatterns, LeaveOutOtherPages) {
    const struct {
        std::string_view base;
        std::string_view page;
    } cases[] = {
        {kDevelopment, "http://127.0.0.1:3000/capsule"},
        {kDevelopment, "http://localhost:3001/capsule"},
        {kDevelopment, "http://localhost:30001/"},
        {kDevelopment, "http://localhost/capsule"},
        {kDevelopment, "https://localhost:3000/"},
        {kDevelopment, "http://localhost.:3000/"},
        {kDevelopment, "https://murmurlet.app/capsule"},
        {kDevelopment, "http://evil.example/http://localhost:3000/"},
        {kRelease, "https://murmurlet.app.evil.example/"},
        {kRelease, "https://murmurlet.app:8443/"},
        {kRelease, "https://www.murmurlet.app/"},
        {kRelease, "https://murmurletXapp/"},  // an escaped dot
        {kRelease, "vireo://localhost.evil/"},
        {kRelease, "vireo://other/"},
        {kRelease, "ipc://localhost/resize_window"},
        {kRelease, "data:text/html,https://murmurlet.app/"},
        {kRelease, "blob:https://evil.example/x"},
        {kRelease, "about:blank"},
    };
    for (const auto& c : cases) {
        const auto patterns = local_document_patterns(must_parse(c.base));
        EXPECT_FALSE(matches_any(patterns, std::string(c.page))) << c.page << " on " << c.base;
    }
}

}  // namespace
}  // namespace vireo::access
