/*
 * Checks how the text naming a page becomes the URL a window loads, and how version strings are
 * parsed. A text is first classified as external, custom protocol or application path, and
 * page_url then turns that result into a URL using the build settings. Only application paths need
 * a base: the development URL, the frontend URL, or the application scheme when neither is set.
 */
#include <gtest/gtest.h>

#include "vireo/config/context.hpp"

namespace vireo::config {
namespace {

// With with_urls false both URLs keep their default state, which selects the application scheme as
// base. Both bases end in "/capsule" without a slash, so a resolved sibling replaces that segment.
BuildSettings settings(bool development, bool with_urls = true) {
    BuildSettings b;
    if (with_urls) {
        b.dev_url = url::parse("http://localhost:3000/capsule");
        b.frontend_url = url::parse("https://murmurlet.app/capsule");
    }
    b.development = development;
    return b;
}

TEST(PageLocation, ClassifiesExternalCustomAndApplicationPaths) {
    struct Case {
        const char* text;
        PageLocation::Kind kind;
    } cases[] = {
        {"https://example.com/a", PageLocation::Kind::external},
        {"http://localhost:3000", PageLocation::Kind::external},
        {"vireo://localhost/x", PageLocation::Kind::custom_protocol},
        {"file:///tmp/a.html", PageLocation::Kind::custom_protocol},
        {"index.html", PageLocation::Kind::app},
        {"/other.html", PageLocation::Kind::app},
        {"sub/page.html?x#y", PageLocation::Kind::app},
    };
    for (const auto& c : cases) EXPECT_EQ(PageLocation::classify(c.text).kind, c.kind) << c.text;
}

TEST(PageUrl, ResolvesApplicationPathsAgainstTheBuildsBase) {
    struct Case {
        bool development;
        bool with_urls;
        const char* path;
        const char* expected;
    } cases[] = {
        // "index.html" is the base itself: no slash added, nothing appended.
        {false, true, "index.html", "https://murmurlet.app/capsule"},
        {true, true, "index.html", "http://localhost:3000/capsule"},
        // A sibling file sits at the root of the origin, not below /capsule.
        {false, true, "other.html", "https://murmurlet.app/other.html"},
        {false, true, "sub/a.html?q=1", "https://murmurlet.app/sub/a.html?q=1"},
        {true, true, "/x/y", "http://localhost:3000/x/y"},
        // No URL in the build settings: the application scheme's root.
        {false, false, "index.html", "vireo://localhost"},
        {false, false, "other.html", "vireo://localhost/other.html"},
    };
    for (const auto& c : cases) {
        auto url = page_url(PageLocation::classify(c.path), settings(c.development, c.with_urls));
        // Stops the test here, because the next line dereferences the result.
        ASSERT_TRUE(url.ok()) << c.path;
        EXPECT_EQ(url->href(), c.expected) << c.path;
    }
}

TEST(PageUrl, UsesExternalUrlsUnchanged) {
    // The settings do hold a frontend URL on another host, so an unchanged result shows that the
    // base was ignored.
    auto url = page_url(PageLocation::classify("https://example.com/p?q#h"), settings(false));
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->href(), "https://example.com/p?q#h");
}

TEST(SemVer, ParsesAndRefuses) {
    auto v = SemVer::parse("1.0.0");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(*v, (SemVer{1, 0, 0, "", ""}));
    auto full = SemVer::parse("2.10.3-beta.1+build.7");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(*full, (SemVer{2, 10, 3, "beta.1", "build.7"}));
    EXPECT_EQ(full->to_string(), "2.10.3-beta.1+build.7");
    // Refusals include a leading zero in a number ("01.0.0") or in a numeric pre-release part
    // ("1.0.0-01"), and a "-" or "+" with nothing after it.
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-01",
                            "1.0.0+", "a.b.c", "-1.0.0"}) {
        EXPECT_FALSE(SemVer::parse(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace vireo::config
