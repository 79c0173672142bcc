#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "vireo/bridge/json_reader.hpp"

namespace vireo::bridge::text {
namespace {

// The fast check must agree with the JSON reader on every text, including
// where the SIMD validator alone would not: numbers it cannot hold, deep
// nesting, escapes, bad UTF-8.
TEST(IsJsonText, AgreesWithTheReader) {
    const std::string deep_ok = std::string(2000, '[') + std::string(2000, ']');
    const std::string deep_bad = std::string(2000, '[') + std::string(1999, ']');
    const struct {
        std::string text;
        bool json;
    } cases[] = {
        {R"({"a":[1,2.5,-0,1E-400,true,null,"\u00e9\n"]})", true},
        {" 1 ", true},
        {R"({"a":1,"a":2})", true},
        {R"("\u0000")", true},
        {"123456789012345678901234567890", true},  // beyond 64 bits
        {"-9223372036854775809", true},
        {"18446744073709551616", true},
        {"\xEF\xBB\xBF"
         "1",
         true},                    // a leading byte order mark is skipped
        {"1\xEF\xBB\xBF", false},  // anywhere else it is not JSON
        {"1e400", false},          // out of range for the reader too
        {deep_ok, true},
        {deep_bad, false},
        {"", false},
        {"   ", false},
        {"[1,2", false},
        {"[]]", false},
        {"1 2", false},
        {"01", false},
        {"1.", false},
        {"nul", false},
        {"\"a\tb\"", false},
        {R"("\x")", false},
        {R"("\ud800")", false},  // a lone surrogate
        {"\"\xff\"", false},
        {"\"\xed\xa0\x80\"", false},  // an encoded surrogate
        {"alert(1)", false},
        {"1); alert(1); (", false},
        {std::string("\"a\0b\"", 5), false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(nlohmann::json::accept(c.text), c.json)
            << "reader disagrees with the table: " << c.text;
        EXPECT_EQ(is_json_text(c.text), c.json) << c.text;
    }
}

// The reader takes a NUL byte for the end of its input and accepts what
// comes before; a text with a NUL anywhere is never JSON.
TEST(IsJsonText, RefusesEveryTextWithANulByte) {
    using namespace std::string_literals;
    for (const std::string& text :
         {"1\0"s, "[1]\0"s, "1\0); alert(1)"s, "12345678901234\n\0\0\x39\x30"s}) {
        EXPECT_TRUE(nlohmann::json::accept(text)) << "the reader no longer stops at NUL";
        EXPECT_FALSE(is_json_text(text));
    }
}

TEST(IsJsonText, ChecksTextsAboveTheKeptParserSize) {
    const std::string big = "\"" + std::string(3 << 20, 'a') + "\"";
    EXPECT_TRUE(is_json_text(big));
    EXPECT_FALSE(is_json_text(big.substr(0, big.size() - 1)));
}

}  // namespace
}  // namespace vireo::bridge::text
