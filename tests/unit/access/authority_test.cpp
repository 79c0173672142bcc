// Label patterns and the authority's one query.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "access_test_support.hpp"
#include "vireo/access/authority.hpp"
#include "vireo/access/label_pattern.hpp"
#include "vireo/url/url.hpp"

namespace vireo::access {
namespace {

// Every row calls label_matches(pattern, label), and the rows come in near pairs, so a failing one
// points to the rule that changed: "win-?" takes "win-1" but not "win-12", and "win-*" takes even
// "win-" because the star may stand for nothing.
TEST(LabelPattern, ShellWildcardsOverTheWholeLabel) {
    struct Case {
        std::string_view pattern;
        std::string_view label;
        bool matches;
    };
    using namespace std::string_view_literals;
    // The sv suffix on the last two rows matters: "ma\0in"sv has five bytes, while a plain literal
    // would end at the NUL and become "ma", which does match the label "ma". In the last row the
    // star would cover the rest of the label if a NUL counted as an ordinary character.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},   // case-sensitive
        {"main", "main2", false},  // whole label, not a prefix
        {"main", "xmain", false},
        {"main", "", false},
        {"", "", true},
        {"*", "", true},
        {"*", "anything/with/slashes", true},  // "/" is ordinary
        {"*", ".hidden", true},                // so is a leading "."
        {"win-*", "win-", true},
        {"win-*", "win-12", true},
        {"win-*", "WIN-12", false},
        {"win-?", "win-1", true},
        {"win-?", "win-12", false},
        {"win-[0-9]", "win-7", true},
        {"win-[0-9]", "win-x", false},
        {"win-[!0-9]", "win-x", true},
        {"m[aA]in", "mAin", true},
        {"\\*", "*", true},  // a backslash quotes
        {"\\*", "x", false},
        {"ma\0in"sv, "ma", false},  // an embedded NUL never matches
        {"ma*"sv, "ma\0in"sv, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(label_matches(c.pattern, c.label), c.matches)
            << "pattern `" << c.pattern << "` label `" << c.label << "`";
    }
}

TEST(UrlPattern, TheAuthorityIsMatchedApartFromThePath) {
    struct Case {
        std::string_view pattern;
        std::string_view url;
        bool matches;
    };
    // A port has to be asked for: ":8443" fails against a pattern without a port and passes with
    // ":*". The star after the host's slash also covers a query and a fragment, as "/a/b?c#d"
    // shows, while a pattern ending in a bare "/" takes the root path only.
    const Case cases[] = {
        {"https://*.example.com/*", "https://app.example.com/", true},
        {"https://*.example.com/*", "https://app.example.com/a/b?c#d", true},
        {"https://*.example.com/*", "https://evil.test/.example.com/", false},
        {"https://*.example.com/*", "https://evil.test?.example.com/", false},
        {"https://*.example.com/*", "https://evil.test#.example.com/", false},
        {"https://*.example.com/*", "http://app.example.com/", false},
        {"https://*.example.com/*", "https://app.example.com:8443/", false},
        {"https://*.example.com:*/*", "https://app.example.com:8443/x", true},
        {"https://example.com/", "https://example.com/", true},
        {"https://example.com/", "https://example.com/x", false},
        {"*", "https://example.com/", false},  // without "://", "*" stops at "/"
        {"https:*", "https://example.com/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(url_pattern_matches(c.pattern, c.url), c.matches)
            << "pattern `" << c.pattern << "` url `" << c.url << "`";
    }
}

using test_support::must_parse;

// Tables written by hand, so each rule of the query is seen on its own.
class AuthorityQuery : public ::testing::Test {
protected:
    // Each entry lists, in order, the origin it applies to, its window patterns, its web view
    // patterns and an optional scope id. The function is static and touches no fixture state,
    // because it runs while the authority member is being initialised.
    static ResolvedTables tables() {
        ResolvedTables t;
        t.allowed["plugin:demo|local_main"] = {{EntryOrigin::local(), {"main"}, {}, std::nullopt}};
        // The two label lists are alternatives: window "other" fails "main", yet web view "side-1"
        // passes "side-*", and that is enough.
        t.allowed["plugin:demo|by_webview"] = {
            {EntryOrigin::local(), {"main"}, {"side-*"}, std::nullopt}};
        t.allowed["plugin:demo|remote"] = {
            {EntryOrigin::remote("https://*.example.com/"), {"*"}, {}, std::nullopt}};
        // The scope ids serve only to tell the entries apart in the answer. For window and web
        // view "main" the first entry fails, which leaves 2 and 3.
        t.allowed["plugin:demo|two"] = {
            {EntryOrigin::local(), {"aux-*"}, {}, 1},
            {EntryOrigin::local(), {"main"}, {}, 2},
            {EntryOrigin::local(), {"*"}, {}, 3},
        };
        // Granted and denied at once: the denial wins.
        t.allowed["plugin:demo|denied"] = {{EntryOrigin::local(), {"main"}, {}, std::nullopt}};
        // This entry names an origin and a label that no query here uses, so a refusal can only
        // come from the key being present in the denied table.
        t.denied["plugin:demo|denied"] = {
            {EntryOrigin::remote("https://nowhere.invalid/"), {"nowhere"}, {}, std::nullopt}};
        return t;
    }

    Authority authority{Manifests{}, tables()};
    OriginKind local = OriginKind::local();
    OriginKind example = OriginKind::remote(must_parse("https://app.example.com"));
    OriginKind elsewhere = OriginKind::remote(must_parse("https://example.org"));
};

// Each refusal changes one thing from the admitted call: the window, the origin, a missing window,
// the case of the key, or the key itself. Without a window label the web view label "main" does
// not help, as this entry has no web view patterns.
TEST_F(AuthorityQuery, LocalEntryAdmitsLocalPagesInMatchingWindows) {
    EXPECT_TRUE(authority.resolve_access("plugin:demo|local_main", "main", "main", local));
    EXPECT_FALSE(authority.resolve_access("plugin:demo|local_main", "other", "main", local));
    EXPECT_FALSE(authority.resolve_access("plugin:demo|local_main", "main", "main", example));
    EXPECT_FALSE(authority.resolve_access("plugin:demo|local_main", std::nullopt, "main", local));
    EXPECT_FALSE(authority.resolve_access("plugin:demo|LOCAL_MAIN", "main", "main", local));
    EXPECT_FALSE(authority.resolve_access("plugin:demo|missing", "main", "main", local));
}

TEST_F(AuthorityQuery, AWebviewPatternAdmitsWhateverTheWindow) {
    EXPECT_TRUE(authority.resolve_access("plugin:demo|by_webview", "other", "side-1", local));
    EXPECT_TRUE(authority.resolve_access("plugin:demo|by_webview", std::nullopt, "side-1", local));
    EXPECT_FALSE(authority.resolve_access("plugin:demo|by_webview", "other", "main", local));
}

// The entry's window pattern is "*", so the labels pass and the origin alone decides. A local page
// is refused too: a remote entry does not extend to local pages.
TEST_F(AuthorityQuery, RemoteEntryAdmitsOnlyRemotePagesItsPatternMatches) {
    EXPECT_TRUE(authority.resolve_access("plugin:demo|remote", "main", "main", example));
    EXPECT_FALSE(authority.resolve_access("plugin:demo|remote", "main", "main", elsewhere));
    EXPECT_FALSE(authority.resolve_access("plugin:demo|remote", "main", "main", local));
}

TEST_F(AuthorityQuery, AnswersThePassingEntriesInTableOrder) {
    const auto admitted = authority.resolve_access("plugin:demo|two", "main", "main", local);
    // This must stop the test on a refusal, since the lines below dereference the answer.
    ASSERT_TRUE(admitted);
    ASSERT_EQ(admitted->size(), 2u);
    EXPECT_EQ((*admitted)[0].scope, 2u);
    EXPECT_EQ((*admitted)[1].scope, 3u);
}

TEST_F(AuthorityQuery, ADeniedKeyIsRefusedEvenWhenNoDeniedEntryAgrees) {
    EXPECT_FALSE(authority.resolve_access("plugin:demo|denied", "main", "main", local));
}

TEST_F(AuthorityQuery, LockedQueryAnswersTheSame) {
    // The lock is held until the test ends, and both questions go through the locked object rather
    // than the authority.
    const auto locked = authority.lock();
    EXPECT_TRUE(locked.resolve_access("plugin:demo|local_main", "main", "main", local));
    EXPECT_FALSE(locked.resolve_access("plugin:demo|local_main", "main", "main", example));
}

}  // namespace
}  // namespace vireo::access
