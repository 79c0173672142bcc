/*
 * Checks how command arguments are read from the body of a bridge call, and the exact error texts
 * the caller gets. get finds the value under a key and hands it to the decoder for the requested
 * type; a failure comes back wrapped in a prefix that names the argument and the command. decode
 * is the inner step and is also tested alone, where its messages have no prefix. Records plug into
 * the same path through a Decoder specialisation that reads its members with field. Because whole
 * messages are compared, any change of wording in the readers shows up here.
 */
#include "vireo/bridge/args.hpp"

#include <gtest/gtest.h>

#include "vireo/bridge/text.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vireo::bridge::args {
namespace {

// Returns the error message of a read, or `<ok>` when it succeeded, so that an unexpected success
// appears as a plain string mismatch and error() is not called on a good result. The command name
// is fixed and recurs in the expected texts.
template <class T>
std::string failure(const Body& body, const char* key = "expanded") {
    auto result = get<T>("resize_window", body, key);
    return result ? std::string("<ok>") : result.error().message;
}

// Turns JSON text into a body of the JSON kind; the bytes kind is built directly from Bytes where
// a test needs it.
Body payload(const char* json) { return Json::parse(json); }

TEST(ArgumentHelper, ReadsTheValueUnderItsKey) {
    // The second member shows that keys nobody asked for do not disturb the read.
    auto value =
        get<bool>("resize_window", payload(R"({"expanded": true, "other": 1})"), "expanded");
    ASSERT_TRUE(value);
    EXPECT_TRUE(*value);
    // The key is matched exactly.
    EXPECT_EQ(failure<bool>(payload(R"({"Expanded": true})")),
              "invalid args `expanded` for command `resize_window`: "
              "command resize_window missing required key expanded");
}

TEST(ArgumentHelper, PayloadFailures) {
    // An array and a null have no keys, so they are reported just like an object that lacks the
    // key, not as a wrong type.
    const std::string missing =
        "invalid args `expanded` for command `resize_window`: command resize_window missing "
        "required key expanded";
    EXPECT_EQ(failure<bool>(payload("{}")), missing);
    EXPECT_EQ(failure<bool>(payload("[true]")), missing);
    EXPECT_EQ(failure<bool>(payload("null")), missing);
    const std::string bytes =
        "invalid args `expanded` for command `resize_window`: command resize_window expected a "
        "value for key expanded but the IPC call used a bytes payload";
    EXPECT_EQ(failure<bool>(Bytes{1, 2}), bytes);
    // A bytes payload fails even an optional argument, empty or not: there
    // is no key to look at.
    EXPECT_EQ(failure<std::optional<bool>>(Bytes{}), bytes);
    // These two bytes spell an empty JSON object, but a bytes payload is not parsed, so the
    // optional does not come back as absent.
    EXPECT_EQ(failure<std::optional<bool>>(Bytes{'{', '}'}), bytes);
}

// How each kind of value is named when it is not a boolean.
TEST(ArgumentHelper, KindTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"null", "null"},
        {"0", "integer `0`"},
        {"1", "integer `1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-7", "integer `-7`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"1.5", "floating point `1.5`"},
        {"0.1", "floating point `0.1`"},
        {"-2.5e-7", "floating point `-2.5e-07`"},
        {"1e300", "floating point `1e+300`"},
        {"18446744073709551616", "floating point `18446744073709551616`"},
        {R"("true")", R"(string "true")"},
        {R"("a\"b\\c\nd\te\r\u0000\u001b\u007f\u0085é")",
         R"(string "a\"b\\c\nd\te\r\0\u{1b}\u{7f}\u{85}é")"},
        {"[]", "sequence"},
        {R"({"a":1})", "map"},
    };
    for (const auto& [json, kind] : cases) {
        // The body is assembled around the parsed value, so each row needs to spell only the value
        // itself.
        Json body = Json::object();
        body["expanded"] = Json::parse(json);
        EXPECT_EQ(failure<bool>(body),
                  std::string("invalid args `expanded` for command `resize_window`: "
                              "invalid type: ") +
                      kind + ", expected a boolean")
            << json;
    }
}

TEST(ArgumentHelper, NumbersOfEachWidth) {
    // Gives the number or the message as text. std::to_string promotes the 8-bit types to int, so
    // 255 prints as digits and not as a character.
    auto ok = [](auto value) { return value ? std::to_string(*value) : value.error().message; };
    EXPECT_EQ(ok(decode<std::uint8_t>(Json(255))), "255");
    // An integer outside the range is an `invalid value`, here 256 against a maximum of 255. A
    // fraction or a string, as further down, is an `invalid type`: 1.5 is not truncated and "1" is
    // not converted.
    EXPECT_EQ(ok(decode<std::uint8_t>(Json(256))), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(ok(decode<std::uint32_t>(Json(-1))), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(ok(decode<std::uint32_t>(Json(4294967295u))), "4294967295");
    EXPECT_EQ(ok(decode<std::int8_t>(Json(-128))), "-128");
    EXPECT_EQ(ok(decode<std::int8_t>(Json(-129))), "invalid value: integer `-129`, expected i8");
    // Fits an unsigned 64-bit integer but not a signed one, so it must be refused and not wrap
    // round to -1. The next line reads the same number as unsigned.
    EXPECT_EQ(ok(decode<std::int64_t>(Json(18446744073709551615u))),
              "invalid value: integer `18446744073709551615`, expected i64");
    EXPECT_EQ(ok(decode<std::uint64_t>(Json(18446744073709551615u))), "18446744073709551615");
    EXPECT_EQ(ok(decode<std::int32_t>(Json(1.5))),
              "invalid type: floating point `1.5`, expected i32");
    EXPECT_EQ(ok(decode<std::uint16_t>(Json("1"))), "invalid type: string \"1\", expected u16");
    // Floating point accepts integers too.
    EXPECT_EQ(decode<double>(Json(3)).value(), 3.0);
    // 0.5 has an exact binary form, so comparing the float with == is sound.
    EXPECT_EQ(decode<float>(Json(0.5)).value(), 0.5f);
    EXPECT_EQ(decode<double>(Json(true)).error().message,
              "invalid type: boolean `true`, expected f64");
    EXPECT_EQ(decode<float>(Json(nullptr)).error().message, "invalid type: null, expected f32");
}

TEST(ArgumentHelper, StringsOptionalsAndAnyValue) {
    // Covers a matching value, an explicit null and a value of the wrong type; the key `absent` is
    // deliberately not there.
    Body body = payload(R"({"label": "main", "none": null, "number": 5})");
    EXPECT_EQ(get<std::string>("is_visible", body, "label").value(), "main");
    EXPECT_EQ(get<std::string>("is_visible", body, "number").error().message,
              "invalid args `number` for command `is_visible`: invalid type: integer `5`, expected "
              "a string");
    // Absent or null reads as nothing; anything else must have the type.
    EXPECT_EQ(get<std::optional<std::string>>("is_visible", body, "absent").value(), std::nullopt);
    EXPECT_EQ(get<std::optional<std::string>>("is_visible", body, "none").value(), std::nullopt);
    EXPECT_EQ(get<std::optional<std::string>>("is_visible", body, "label").value(), "main");
    EXPECT_EQ(get<std::optional<std::string>>("is_visible", body, "number").error().message,
              "invalid args `number` for command `is_visible`: invalid type: integer `5`, expected "
              "a string");
    // Asking for Json itself accepts a null that is present and returns it as the value, instead
    // of treating the key as missing.
    EXPECT_EQ(get<Json>("emit", body, "none").value(), Json(nullptr));
}

// A record decoder of the kind a command group writes.
struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // May be left out of the JSON, unlike the width and height, whose zeros are merely initial
    // values and not defaults for absent members.
    std::optional<bool> animate;
};

}  // namespace

// A specialisation has to stand in a namespace that encloses the primary template, which is why
// the unnamed namespace is closed above and reopened below. It must also come before the first
// get<Size>, which would otherwise instantiate the general template.
template <>
struct Decoder<Size> {
    // Checks for an object first, then reads the members in order and stops at the first failure,
    // so one bad record yields one message even when several members are wrong.
    static Result<Size> decode(const Json& value) {
        if (!value.is_object()) return invalid_type(value, "struct Size");
        auto width = field<std::uint32_t>(value, "width");
        // The error is passed on as it is. field names a missing member, but a member of the wrong
        // type is described without its name.
        if (!width) return std::move(width).error();
        auto height = field<std::uint32_t>(value, "height");
        if (!height) return std::move(height).error();
        // Absence gives an empty optional, yet a value of another type still fails, so this result
        // needs its own check too.
        auto animate = field<std::optional<bool>>(value, "animate");
        if (!animate) return std::move(animate).error();
        return Size{*width, *height, *animate};
    }
};

namespace {

TEST(ArgumentHelper, RecordsUseTheSameTexts) {
    auto size =
        get<Size>("set_size", payload(R"({"value": {"width": 380, "height": 84}})"), "value");
    ASSERT_TRUE(size) << size.error().message;
    EXPECT_EQ(size->width, 380u);
    EXPECT_EQ(size->animate, std::nullopt);

    // The inner messages, in the order the decoder can meet them: a missing member, a number out
    // of range (-2 for an unsigned width), a wrongly typed optional, and a value that is no object
    // at all.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"value": {"width": 1}})", "missing field `height`"},
        {R"({"value": {"width": 1, "height": -2}})", "invalid value: integer `-2`, expected u32"},
        {R"({"value": {"width": 1, "height": 2, "animate": 1}})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"value": "big"})", "invalid type: string \"big\", expected struct Size"},
    };
    for (const auto& [json, inner] : cases) {
        auto failed = get<Size>("set_size", payload(json), "value");
        ASSERT_FALSE(failed) << json;
        EXPECT_EQ(failed.error().message,
                  std::string("invalid args `value` for command `set_size`: ") + inner);
    }
    // The key itself is missing here, so the failure comes from get before the record decoder is
    // reached, and the text speaks of a required key instead of a missing field.
    EXPECT_EQ(
        get<Size>("set_size", payload("{}"), "value").error().message,
        "invalid args `value` for command `set_size`: command set_size missing required key value");
}

// A size or a position is a finite number. The page's JSON cannot spell NaN
// or the infinities (both transports refuse the text), but a value made on
// the native side can hold them, and the readers refuse them all the same.
TEST(ArgumentHelper, SizesAndPositionsAreFiniteNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Bad numbers are tried in both spellings of a size, the object and the two-element array, and
    // in either position. In the failing rows the other number is 1, so the message has one
    // possible cause. The last row is very large but still finite, and passes.
    const std::pair<Json, const char*> cases[] = {
        {Json{{"Logical", {{"width", nan}, {"height", 1}}}},
         "invalid value: floating point `nan`, expected a finite f64"},
        {Json{{"Logical", {{"width", 1}, {"height", inf}}}},
         "invalid value: floating point `inf`, expected a finite f64"},
        {Json{{"Logical", Json::array({-inf, 1})}},
         "invalid value: floating point `-inf`, expected a finite f64"},
        {Json{{"Logical", Json::array({1e308, -1e308})}}, "<ok>"},
    };
    for (const auto& [value, inner] : cases) {
        auto size = get<SizeRequest>("set_size", Body(Json{{"value", value}}), "value");
        // One side is made a string_view so that the characters are compared; two plain `const
        // char*` would compare addresses.
        const std::string expected =
            inner == std::string_view("<ok>")
                ? "<ok>"
                : std::string("invalid args `value` for command `set_size`: ") + inner;
        EXPECT_EQ(size ? std::string("<ok>") : size.error().message, expected) << value.dump();
    }
    // The same values as JSON text, refused by the parser before any reader sees them. 1e400 is
    // well-formed JSON but exceeds the range of a double.
    for (const char* text :
         {R"({"value":{"Logical":[NaN,1]}})", R"({"value":{"Logical":[Infinity,1]}})",
          R"({"value":{"Logical":[-Infinity,1]}})", R"({"value":{"Logical":[1e400,1]}})"}) {
        // The loop variable shares its name with the namespace. A name before `::` is looked up
        // among namespaces and types only, so the call still finds the parser.
        EXPECT_FALSE(text::parse_json(text)) << text;
    }
}

}  // namespace
}  // namespace vireo::bridge::args
