// The application scheme: what a request for the embedded bundle answers.

#include <gtest/gtest.h>

#include <string>

#include "vireo/shell/assets.hpp"

namespace vireo::shell {
namespace {

// Copies the bytes by iterator range, so a NUL inside the body would not cut the comparison short.
std::string body(const bridge::HttpAnswer& response) {
    return {response.body.begin(), response.body.end()};
}

// Names are compared exactly, case included, and the first match wins. The "<absent>" marker keeps
// a missing header apart from one sent with an empty value.
std::string header(const bridge::HttpAnswer& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "<absent>";
}

TEST(ApplicationScheme, AnEmptyBundleAnswersEveryPathWithItsNotFoundText) {
    const config::Assets empty;
    const config::SecuritySettings security;
    struct Case {
        std::string uri, text;
    };
    // An empty path asks for index.html. Otherwise the query and fragment are cut, the outer
    // slashes dropped and the escapes decoded, so "/a%20b/" becomes "a b"; the byte from %FF is
    // not valid UTF-8 and shows as U+FFFD. The last row names another host, and its path /x plays
    // no part in the answer.
    const Case cases[] = {
        {"vireo://localhost", "asset not found: index.html"},
        {"vireo://localhost/", "asset not found: index.html"},
        {"vireo://localhost/a%20b/", "asset not found: a b"},
        {"vireo://localhost/x.js?v=1#top", "asset not found: x.js"},
        {"vireo://localhost/%FF", "asset not found: \xEF\xBF\xBD"},
        {"vireo://elsewhere/x", "asset not found: index.html"},
    };
    for (const auto& c : cases) {
        const auto response = serve_asset(empty, security, c.uri, "https://murmurlet.app");
        EXPECT_EQ(response.status, 500) << c.uri;
        EXPECT_EQ(body(response), c.text) << c.uri;
        EXPECT_EQ(header(response, "Content-Type"), "text/plain");
        // The page that asked may read the failure; nobody else.
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://murmurlet.app");
    }
}

TEST(ApplicationScheme, AFoundAssetGoesWithItsTypeThePolicyForHtmlAndTheExtraHeaders) {
    config::Assets assets;
    assets.files["index.html"] = {'<', 'p', '>'};
    // Bundle keys carry no leading slash, so the request path "/app/main.js" has to lose its own
    // before the lookup can match.
    assets.files["app/main.js"] = {'1'};
    config::SecuritySettings security;
    security.csp = "default-src 'self'";
    security.headers = std::map<std::string, std::string>{{"X-Frame-Options", "DENY"}};

    const auto page = serve_asset(assets, security, "vireo://localhost/", "https://murmurlet.app");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(body(page), "<p>");
    EXPECT_EQ(header(page, "Content-Type"), "text/html");
    EXPECT_EQ(header(page, "Content-Security-Policy"), "default-src 'self'");
    EXPECT_EQ(header(page, "X-Frame-Options"), "DENY");

    const auto script =
        serve_asset(assets, security, "vireo://localhost/app/main.js", "https://murmurlet.app");
    EXPECT_EQ(header(script, "Content-Type"), "text/javascript");
    // The same settings gave the page its policy, so the absence here depends on the asset's type
    // alone.
    EXPECT_EQ(header(script, "Content-Security-Policy"), "<absent>");
    // A directory falls back to its index, then to the bundle's.
    EXPECT_EQ(body(serve_asset(assets, security, "vireo://localhost/app/", "x")), "<p>");
}

}  // namespace
}  // namespace vireo::shell
