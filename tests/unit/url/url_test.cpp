// Behaviour the rest of the shell relies on beyond the shared test data:
// origins and their comparison, host kinds, ill-formed UTF-8, and the value
// semantics of Url.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "vireo/url/url.hpp"

namespace {

using vireo::url::HostKind;
using vireo::url::parse;
using vireo::url::Url;

// Uses EXPECT because a fatal ASSERT needs a function returning void. After a failure the caller
// gets an empty Url, so its own checks fail too but no empty optional is dereferenced.
Url must_parse(std::string_view input) {
    std::optional<Url> url = parse(input);
    EXPECT_TRUE(url.has_value()) << input;
    return url.value_or(Url{});
}

// Origins decide whether a page is local, so each kind of scheme is pinned.
TEST(UrlOrigin, SerialisationAndTupleKind) {
    struct Case {
        std::string_view input;
        std::string_view origin;
        bool tuple;
    };
    const Case cases[] = {
        {"https://murmurlet.app/capsule", "https://murmurlet.app", true},
        {"https://murmurlet.app:443/capsule", "https://murmurlet.app", true},
        {"HTTPS://MURMURLET.APP:0443", "https://murmurlet.app", true},
        {"http://localhost:3000/capsule", "http://localhost:3000", true},
        {"http://[::1]:3000/", "http://[::1]:3000", true},
        {"ws://h:80/", "ws://h", true},
        {"ftp://h:21/", "ftp://h", true},
        {"blob:https://murmurlet.app/uuid", "https://murmurlet.app", true},
        {"blob:http://h:81/uuid", "http://h:81", true},
        {"blob:ftp://h/uuid", "null", false},
        {"blob:blob:https://h/", "null", false},
        {"blob:not a url", "null", false},
        {"file:///etc/passwd", "null", false},
        {"vireo://localhost/index.html", "null", false},
        {"data:text/html,hi", "null", false},
        {"about:blank", "null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        const Url url = must_parse(c.input);
        EXPECT_EQ(url.origin(), c.origin);
        EXPECT_EQ(url.has_tuple_origin(), c.tuple);
    }
}

TEST(UrlOrigin, SameOrigin) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool same;
    };
    // Credentials, path, query and fragment do not count, and hosts are compared after parsing, so
    // 0x7f.0.0.1 equals 127.0.0.1. Case is folded, but a trailing dot makes a different host. URLs
    // without a tuple origin do not match even themselves; comparing the origin strings would
    // wrongly find "null" equal to "null".
    const Case cases[] = {
        {"https://murmurlet.app/capsule", "https://murmurlet.app", true},
        {"https://murmurlet.app:443/x", "https://murmurlet.app/y?q#f", true},
        {"https://user:pw@murmurlet.app/", "https://murmurlet.app/", true},
        {"https://MURMURLET.app/", "https://murmurlet.app./", false},
        {"https://murmurlet.app/", "http://murmurlet.app/", false},
        {"https://murmurlet.app/", "https://murmurlet.app:444/", false},
        {"https://murmurlet.app/", "https://evil.murmurlet.app/", false},
        {"http://127.0.0.1/", "http://0x7f.0.0.1/", true},
        {"http://127.0.0.1/", "http://localhost/", false},
        {"blob:https://murmurlet.app/id", "https://murmurlet.app/", true},
        {"file:///a", "file:///a", false},
        {"vireo://localhost/", "vireo://localhost/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        const Url a = must_parse(c.a);
        const Url b = must_parse(c.b);
        // Asked in both orders, since the answer must not depend on which URL comes first.
        EXPECT_EQ(vireo::url::same_origin(a, b), c.same);
        EXPECT_EQ(vireo::url::same_origin(b, a), c.same);
    }
}

TEST(UrlHost, KindsAndSerialisation) {
    struct Case {
        std::string_view input;
        HostKind kind;
        std::string_view hostname;
    };
    // IPv4 parts may be decimal, octal or hexadecimal, and the last part fills the bytes that
    // remain: in "0x7f.1" the 1 covers three bytes, and 2130706433 is 127 * 2^24 + 1. IPv6
    // compresses the longest run of zeros, so 1:0:0:2:0:0:0:3 shortens the run of three and not
    // the run of two. A scheme such as sc keeps the case of its host and only percent-encodes the
    // non-ASCII bytes.
    const Case cases[] = {
        {"http://Example.COM/", HostKind::domain, "example.com"},
        {"http://xn--zca.de/", HostKind::domain, "xn--zca.de"},
        {"http://fa\xC3\x9F.de/", HostKind::domain, "xn--fa-hia.de"},
        {"http://127.0.0.1/", HostKind::ipv4, "127.0.0.1"},
        {"http://0x7f.1/", HostKind::ipv4, "127.0.0.1"},
        {"http://0177.0.0.01/", HostKind::ipv4, "127.0.0.1"},
        {"http://2130706433/", HostKind::ipv4, "127.0.0.1"},
        {"http://0x/", HostKind::ipv4, "0.0.0.0"},
        {"http://4294967295/", HostKind::ipv4, "255.255.255.255"},
        {"http://[0:0:0:0:0:0:0:1]/", HostKind::ipv6, "[::1]"},
        {"http://[1:0:0:2:0:0:0:3]/", HostKind::ipv6, "[1:0:0:2::3]"},
        {"http://[::ffff:192.168.0.1]/", HostKind::ipv6, "[::ffff:c0a8:1]"},
        {"sc://Example.COM/", HostKind::opaque, "Example.COM"},
        {"sc://h\xC3\xA9/", HostKind::opaque, "h%C3%A9"},
        {"sc:///p", HostKind::empty, ""},
        {"file:///p", HostKind::empty, ""},
        {"file://localhost/p", HostKind::empty, ""},
        {"mailto:a@b", HostKind::none, ""},
        {"sc:/p", HostKind::none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        const Url url = must_parse(c.input);
        EXPECT_EQ(url.host_kind(), c.kind);
        EXPECT_EQ(url.hostname(), c.hostname);
        EXPECT_EQ(url.has_host(), c.kind != HostKind::none);
    }
}

TEST(UrlHost, Failures) {
    // The zero width joiner row is split into two literals because a hexadecimal escape takes in
    // all the hex digits that follow, and the "b" would otherwise become part of \x8D.
    const std::string_view inputs[] = {
        "http://4294967296/",  // IPv4 out of range
        "http://1.2.3.256/",   // last part too large for its place
        "http://1.256.3.4/",   // a non-last part above 255
        "http://1.2.3.4.5/",   // five parts
        "http://1..2/",        // empty part
        "http://a.0x1/",       // ends in a number, but "a" is no number
        "http://foo.09/",      // "09" is octal, and 9 no octal digit
        "http://[1::2::3]/",   // two compressions
        "http://[::1.2.3]/",   // short embedded IPv4
        "http://[::1/",        // unclosed bracket
        "http://a%zz^b/",      // forbidden domain code point
        "http://xn--/",        // empty punycode
        "http://\xC2\xAD/",    // maps to nothing
        "http://a\xE2\x80\x8D"
        "b/",               // zero width joiner out of context
        "sc://a b/",        // forbidden host code point
        "http:///",         // special scheme without host
        "http://user@/",    // credentials without host
        "http://h:65536/",  // port out of range
        "http://h:1a/",     // port not a number
    };
    for (std::string_view input : inputs) {
        EXPECT_FALSE(parse(input).has_value()) << input;
    }
}

TEST(UrlPort, DefaultPortsAreDropped) {
    struct Case {
        std::string_view input;
        std::string_view port;
        std::optional<std::uint16_t> number;
        std::optional<std::uint16_t> or_default;
    };
    // An empty port text means that none was given or that the scheme's default was dropped, and
    // port_number() is then nullopt. Port 0 is a real value and must not be mistaken for absence.
    // In the wss row 80 stays, since the default there is 443. The schemes sc and file have no
    // default, so port_or_default() can be nullopt as well.
    const Case cases[] = {
        {"https://h:443/", "", std::nullopt, 443},
        {"https://h:0/", "0", 0, 0},
        {"http://h:00080/", "", std::nullopt, 80},
        {"http://h:8080/", "8080", 8080, 8080},
        {"ws://h/", "", std::nullopt, 80},
        {"wss://h:80/", "80", 80, 80},
        {"sc://h:80/", "80", 80, 80},
        {"sc://h/", "", std::nullopt, std::nullopt},
        {"file:///x", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        const Url url = must_parse(c.input);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.port_number(), c.number);
        EXPECT_EQ(url.port_or_default(), c.or_default);
    }
}

// Bytes that are not UTF-8 read as U+FFFD, one for each maximal ill-formed
// subsequence, as a browser decodes them.
TEST(UrlInput, IllFormedUtf8) {
    struct Case {
        std::string_view input;
        std::optional<std::string_view> href;
    };
    // The count of %EF%BF%BD shows where a sequence breaks off. F0 9F 98 is a valid start cut
    // short and gives one; ED A0 80 would be a surrogate, so its bytes fail one by one and give
    // three; F4 90 80 80 lies above U+10FFFF and gives four. In a host, U+FFFD is refused for
    // http, even when it comes from a decoded %FF, but is percent-encoded for sc. The literals
    // before "A" are split so that the letter is not read as a hex digit.
    const Case cases[] = {
        {"http://h/\xFF", "http://h/%EF%BF%BD"},
        {"http://h/\xE2\x82", "http://h/%EF%BF%BD"},
        {"http://h/\xED\xA0\x80"
         "A",
         "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BDA"},
        {"http://h/\xF0\x9F\x98"
         "A",
         "http://h/%EF%BF%BDA"},
        {"http://h/\xC0\xAF", "http://h/%EF%BF%BD%EF%BF%BD"},
        {"http://h/?\xE2\x82\xAC\xE2", "http://h/?%E2%82%AC%EF%BF%BD"},
        {"sc:\xF4\x90\x80\x80", "sc:%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"sc://h\xFF", "sc://h%EF%BF%BD"},
        {"http://h\xFF", std::nullopt},
        {"http://h%FF/", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Url> url = parse(c.input);
        // A row without an href expects the parse to fail, which leaves nothing further to
        // compare.
        if (!c.href) {
            EXPECT_FALSE(url.has_value());
            continue;
        }
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->href(), *c.href);
    }
}

TEST(UrlInput, EmbeddedNulAndControls) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length; built from a plain literal, the view would end at the
    // embedded NUL. Controls and spaces are trimmed at both ends, and tab, line feed and carriage
    // return are removed wherever they stand. The NUL and \x7F inside the URL are kept and
    // percent-encoded.
    const std::string_view input = "\x01 http://h/a\0b\t\n?\rq#\x7F \x1F"sv;
    const Url url = must_parse(input);
    EXPECT_EQ(url.href(), "http://h/a%00b?q#%7F");
}

TEST(UrlResolve, RelativeToTheFrontendUrl) {
    // Without a trailing slash "capsule" is the last segment, so a relative path replaces it and
    // does not go below it.
    const Url base = must_parse("https://murmurlet.app/capsule");
    struct Case {
        std::string_view input;
        std::string_view href;
    };
    // A lone query, a lone fragment or an empty input keeps the base path. Two leading slashes
    // replace the host and keep only the scheme, and an input with its own scheme ignores the
    // base.
    const Case cases[] = {
        {"other.html", "https://murmurlet.app/other.html"},
        {"./a/../b?x#y", "https://murmurlet.app/b?x#y"},
        {"/root", "https://murmurlet.app/root"},
        {"//elsewhere.example/p", "https://elsewhere.example/p"},
        {"?q", "https://murmurlet.app/capsule?q"},
        {"#f", "https://murmurlet.app/capsule#f"},
        {"", "https://murmurlet.app/capsule"},
        {"vireo://localhost/x", "vireo://localhost/x"},
    };
    for (const Case& c : cases) {
        const std::optional<Url> url = parse(c.input, &base);
        ASSERT_TRUE(url.has_value()) << c.input;
        EXPECT_EQ(url->href(), c.href);
    }
    // Here the base is text and has to parse as well, so a bad base fails the whole call.
    // "sc:opaque" does parse, but its path has no segments against which "b" could be resolved.
    EXPECT_EQ(vireo::url::parse_with_base("b", "sc://h/a/")->href(), "sc://h/a/b");
    EXPECT_FALSE(vireo::url::parse_with_base("b", "not a base").has_value());
    EXPECT_FALSE(vireo::url::parse_with_base("b", "sc:opaque").has_value());
}

TEST(UrlValue, DefaultConstructedIsEmpty) {
    // This is also the value must_parse falls back to. The accessors return empty text, except
    // origin(), which says "null" as for other URLs without a tuple origin.
    const Url url;
    EXPECT_EQ(url.href(), "");
    EXPECT_EQ(url.protocol(), "");
    EXPECT_EQ(url.scheme(), "");
    EXPECT_EQ(url.host(), "");
    EXPECT_EQ(url.pathname(), "");
    EXPECT_EQ(url.search(), "");
    EXPECT_EQ(url.hash(), "");
    EXPECT_EQ(url.origin(), "null");
    EXPECT_FALSE(url.has_host());
    EXPECT_FALSE(url.has_tuple_origin());
}

TEST(UrlValue, CopiesAreIndependentAndUsableAsBase) {
    std::optional<Url> original = parse("https://u:p@h:8443/a/b?c#d");
    ASSERT_TRUE(original.has_value());
    const Url copy = *original;
    // The original is destroyed before the copy is read, so a copy that still pointed into the
    // original's text would be caught here.
    original.reset();
    EXPECT_EQ(copy.username(), "u");
    EXPECT_EQ(copy.password(), "p");
    EXPECT_EQ(copy.host(), "h:8443");
    // search() and hash() include their leading "?" and "#".
    EXPECT_EQ(copy.search(), "?c");
    EXPECT_EQ(copy.hash(), "#d");
    EXPECT_EQ(copy.href_without_fragment(), "https://u:p@h:8443/a/b?c");
    // Resolving against the copy keeps credentials and port, replaces the last segment "b" and
    // drops the base's query and fragment.
    EXPECT_EQ(parse("x", &copy)->href(), "https://u:p@h:8443/a/x");
}

}  // namespace
