#include "vireo/bridge/callback_script.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vireo::bridge {
namespace {

// An object of exactly `size` bytes of JSON text, with apostrophes and a
// backslash escape inside its string.
std::string object_of_size(std::size_t size) {
    const std::string head = R"({"k":"it's \"x\" )";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), '\'') + tail;
}

// The origin every delivery names, and how the script ends with it.
constexpr std::string_view kOrigin = "https://murmurlet.app";
const std::string kEnd = ", \"https://murmurlet.app\")";

std::string escaped(const std::string& json) {
    std::string out;
    for (char c : json) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out;
}

TEST(CallbackScript, ShortTextsAreEmbeddedAsTheyAre) {
    EXPECT_EQ(callback_script(7, "null", kOrigin),
              "window.__VIREO_INTERNALS__.runCallback(7, null" + kEnd);
    EXPECT_EQ(callback_script(4294967295u, R"({"a":"it's"})", kOrigin),
              R"(window.__VIREO_INTERNALS__.runCallback(4294967295, {"a":"it's"})" + kEnd);
    // The origin is JSON text, whatever it holds.
    EXPECT_EQ(callback_script(1, "0", "a\"b\\"),
              R"(window.__VIREO_INTERNALS__.runCallback(1, 0, "a\"b\\"))");
}

TEST(CallbackScript, ObjectsAndArraysAbove10240BytesGoThroughJsonParse) {
    const std::string at_limit = object_of_size(10240);
    ASSERT_EQ(at_limit.size(), 10240u);
    EXPECT_EQ(callback_script(1, at_limit, kOrigin),
              "window.__VIREO_INTERNALS__.runCallback(1, " + at_limit + kEnd);

    const std::string above = object_of_size(10241);
    EXPECT_EQ(
        callback_script(1, above, kOrigin),
        "window.__VIREO_INTERNALS__.runCallback(1, JSON.parse('" + escaped(above) + "')" + kEnd);

    const std::string array = "[" + std::string(10240, '1') + "]";
    EXPECT_EQ(callback_script(2, array, kOrigin),
              "window.__VIREO_INTERNALS__.runCallback(2, JSON.parse('" + array + "')" + kEnd);
}

TEST(CallbackScript, LongStringsAndNumbersAreAlwaysEmbeddedAsTheyAre) {
    const std::string text = "\"" + std::string(20000, '\'') + "\"";
    EXPECT_EQ(callback_script(3, text, kOrigin),
              "window.__VIREO_INTERNALS__.runCallback(3, " + text + kEnd);
    const std::string number = std::string(10300, '9');
    EXPECT_EQ(callback_script(3, number, kOrigin),
              "window.__VIREO_INTERNALS__.runCallback(3, " + number + kEnd);
}

// The ceiling is 2^30 - 2 in the product; scaled down here, the rule is the
// same: an expression as long as the ceiling is dropped for the plain text.
TEST(CallbackScript, ExpressionAtTheCeilingFallsBackToThePlainText) {
    EXPECT_EQ(kJsonParseCeiling, 1073741822u);
    const std::string json = R"({"a":"''"})";             // 11 bytes, 2 apostrophes
    const std::size_t expression = json.size() + 2 + 14;  // JSON.parse('') adds 14
    EXPECT_EQ(json_parse_expression(json).size(), expression);
    EXPECT_EQ(
        detail::callback_script(5, json, kOrigin, 4, expression + 1),
        "window.__VIREO_INTERNALS__.runCallback(5, JSON.parse('" + escaped(json) + "')" + kEnd);
    EXPECT_EQ(detail::callback_script(5, json, kOrigin, 4, expression),
              "window.__VIREO_INTERNALS__.runCallback(5, " + json + kEnd);
}

TEST(JsonParseExpression, EscapesBackslashesAndApostrophesAndLeavesTheRest) {
    EXPECT_EQ(json_parse_expression(R"("a'b\"c\\d</script>")"),
              R"(JSON.parse('"a\'b\\"c\\\\d</script>"'))");
}

}  // namespace
}  // namespace vireo::bridge
