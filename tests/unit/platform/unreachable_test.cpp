// The unreachable strip's document and which load failures bring it up.

#include "vireo/platform/gtk/unreachable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vireo::platform::gtk {
namespace {

TEST(UnreachablePage, EveryValueIsEscaped) {
    // Ends in an entity that is already escaped: its ampersand must be escaped again, giving
    // &amp;amp;, or the page would show a plain ampersand instead of the given text.
    const std::string hostile = "<img src=x onerror=\"alert('1')\">&amp;";
    const std::string page = unreachable_page(
        {hostile, "http://h/\"><script>alert(1)</script>", UnreachableKind::network});
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt;&amp;amp;"),
              std::string::npos);
    // The address goes through the same escaping as the name.
    EXPECT_NE(page.find("Tried http://h/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"),
              std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos) << "a placeholder was left";
}

TEST(UnreachablePage, WordsForEachKind) {
    const std::string network = unreachable_page({"Murmurlet", "", UnreachableKind::network});
    EXPECT_NE(network.find("Murmurlet cannot reach its page."), std::string::npos);
    // With an empty address the whole "Tried" line is left out, not just its value.
    EXPECT_EQ(network.find("Tried"), std::string::npos);
    EXPECT_NE(network.find("href=\"vireo-unreachable:retry\""), std::string::npos);
    const std::string certificate =
        unreachable_page({"Murmurlet", "", UnreachableKind::certificate});
    EXPECT_NE(certificate.find("its certificate is not trusted"), std::string::npos);
    // The two kinds must not share their wording: a certificate failure means something answered.
    EXPECT_EQ(certificate.find("cannot reach"), std::string::npos);
}

TEST(UnreachablePage, NetworkFailuresOnly) {
    // An error code has meaning only within its domain, so each case carries both.
    struct Case {
        GQuark domain;
        int code;
        bool network;
    };
    // Cancelled loads and policy interruptions are expected to be false: they say nothing about
    // whether the network works.
    const Case cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, true},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, true},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, true},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, false},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false},
    };
    for (const auto& c : cases) {
        // The error owns a copy of its message and is made anew for each case, so each round frees
        // its own.
        GError* error = g_error_new_literal(c.domain, c.code, "failed");
        EXPECT_EQ(is_network_failure(error), c.network)
            << g_quark_to_string(c.domain) << " " << c.code;
        g_error_free(error);
    }
    // A missing error counts as no network failure and must not be dereferenced.
    EXPECT_FALSE(is_network_failure(nullptr));
}

}  // namespace
}  // namespace vireo::platform::gtk
