// The web-platform-tests URL data, read in place: every parser case of
// urltestdata.json and every host case of toascii.json.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "vireo/url/url.hpp"

namespace {

using nlohmann::json;

bool is_escape_in(std::string_view text, std::size_t i, char lo, char hi) {
    return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u' &&
           (text[i + 2] == 'D' || text[i + 2] == 'd') &&
           std::toupper(static_cast<unsigned char>(text[i + 3])) >= lo &&
           std::toupper(static_cast<unsigned char>(text[i + 3])) <= hi;
}

// The data holds lone surrogates ("\uD800"), which JavaScript strings carry
// and the URL API turns into U+FFFD before parsing. JSON for C++ has no such
// strings, so they become U+FFFD here, as the API would make them.
std::string replace_lone_surrogates(std::string_view text) {
    // Works on the raw JSON text, before parsing, because the parser rejects a lone surrogate
    // escape.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out.push_back(text[i++]);
            continue;
        }
        if (is_escape_in(text, i, '8', 'B')) {
            if (is_escape_in(text, i + 6, 'C', 'F')) {
                out.append(text.substr(i, 12));
                i += 12;
            } else {
                out.append("\\uFFFD");
                i += 6;
            }
        } else if (is_escape_in(text, i, 'C', 'F')) {
            // Valid pairs are consumed together above, so a low surrogate met here has no high one
            // before it.
            out.append("\\uFFFD");
            i += 6;
        } else {
            out.append(text.substr(i, 2));
            i += 2;
        }
    }
    return out;
}

json load(const std::string& name) {
    const std::string path = std::string(VIREO_URL_TESTDATA) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        // The empty array lets the caller's loop run zero times, so its case count fails as well.
        return json::array();
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    return json::parse(replace_lone_surrogates(text));
}

TEST(UrlWpt, UrlTestData) {
    const json data = load("urltestdata.json");
    int cases = 0;
    for (const json& c : data) {
        if (!c.is_object()) continue;  // comments
        ++cases;
        const std::string input = c.at("input").get<std::string>();
        // dump() quotes the strings and escapes control characters, so tabs and newlines show in
        // the failure message.
        SCOPED_TRACE("input: " + c.at("input").dump() + " base: " + c.at("base").dump());
        std::optional<vireo::url::Url> url;
        if (c.at("base").is_null()) {
            url = vireo::url::parse(input);
        } else {
            url = vireo::url::parse_with_base(input, c.at("base").get<std::string>());
        }
        if (c.value("failure", false)) {
            // The streamed operands are evaluated only when the expectation fails, that is, when
            // url holds a value to dereference.
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
            continue;
        }
        // A failed ASSERT leaves the whole test, so later cases and the count go unchecked; going
        // on would dereference an empty optional.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->href(), c.at("href").get<std::string>());
        if (c.contains("origin")) {
            EXPECT_EQ(url->origin(), c.at("origin").get<std::string>());
        }
        EXPECT_EQ(url->protocol(), c.at("protocol").get<std::string>());
        EXPECT_EQ(url->username(), c.at("username").get<std::string>());
        EXPECT_EQ(url->password(), c.at("password").get<std::string>());
        EXPECT_EQ(url->host(), c.at("host").get<std::string>());
        EXPECT_EQ(url->hostname(), c.at("hostname").get<std::string>());
        EXPECT_EQ(url->port(), c.at("port").get<std::string>());
        EXPECT_EQ(url->pathname(), c.at("pathname").get<std::string>());
        EXPECT_EQ(url->search(), c.at("search").get<std::string>());
        EXPECT_EQ(url->hash(), c.at("hash").get<std::string>());
    }
    // Pins the number of object entries, so a truncated data file cannot pass unnoticed; it must
    // change along with the data.
    EXPECT_EQ(cases, 601);
}

// A host goes through the URL parser as "https://<host>/x", as the
// web-platform-tests harness does.
TEST(UrlWpt, ToAscii) {
    const json data = load("toascii.json");
    int cases = 0;
    for (const json& c : data) {
        if (!c.is_object()) continue;
        ++cases;
        const std::string input = c.at("input").get<std::string>();
        SCOPED_TRACE("input: " + c.at("input").dump());
        const std::optional<vireo::url::Url> url = vireo::url::parse("https://" + input + "/x");
        // A null output marks a host the parser must reject.
        if (c.at("output").is_null()) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
            continue;
        }
        const std::string output = c.at("output").get<std::string>();
        ASSERT_TRUE(url.has_value());
        // The same output is expected of host and hostname, since the wrapper adds no port.
        EXPECT_EQ(url->host(), output);
        EXPECT_EQ(url->hostname(), output);
        EXPECT_EQ(url->pathname(), "/x");
        EXPECT_EQ(url->href(), "https://" + output + "/x");
    }
    EXPECT_EQ(cases, 43);
}

}  // namespace
