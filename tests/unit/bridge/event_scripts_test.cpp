/*
 * Compares the JavaScript text built by emit_script and listen_script with exact expected strings.
 * The first emit case spells its script out in full; the later ones build theirs with emit_of, so
 * they differ only in event name, payload expression and ids. Payloads pass through EventPayload,
 * and the cases show which ones are written as a plain literal and which are wrapped in
 * JSON.parse. The listen cases cover the registry that the script sets up in the page and the way
 * labels are written into it.
 */
#include "vireo/bridge/event_scripts.hpp"
#include "event_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vireo/bridge/callback_script.hpp"

namespace vireo::bridge {
namespace {

using test_support::name;

// emit_of has this same origin spelled out in its last literal, so the two must change together or
// its comparisons fail.
constexpr std::string_view kOrigin = "http://localhost:3000";

// Both the event name and payload_json are pasted in unchanged. The caller therefore passes the
// finished JavaScript expression, either JSON text or a whole JSON.parse('…') call.
std::string emit_of(const char* event, const std::string& payload_json,
                    std::vector<std::uint32_t> ids) {
    return "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
           "fn && fn({event: '" +
           std::string(event) + "', payload: " + payload_json + "}, " +
           [&] {
               std::string out = "[";
               // Only the ids after the first get a comma: {2, 0} gives [2,0], and an empty list
               // gives [].
               for (std::size_t i = 0; i < ids.size(); ++i)
                   out += (i ? "," : "") + std::to_string(ids[i]);
               return out + "]";
           }() +
           ", \"http://localhost:3000\") })()";
}

TEST(EmitScript, HasTheFixedShape) {
    // The unsorted ids must come out in the given order, and the largest 32-bit value must be
    // printed as unsigned.
    const std::vector<std::uint32_t> ids = {2, 0, 4294967295u};
    EXPECT_EQ(
        emit_script(name("vireo://resize"),
                    EventPayload(Json::parse(R"({"width": 380, "height": 76})")), ids, kOrigin),
        "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
        "fn && fn({event: 'vireo://resize', payload: {\"height\":76,\"width\":380}}, "
        "[2,0,4294967295], \"http://localhost:3000\") })()");
    // An empty name, a missing payload and an empty id list still give a complete script, with ''
    // as the name, null as the payload and [] as the ids.
    EXPECT_EQ(emit_script(name(""), EventPayload(), {}, kOrigin), emit_of("", "null", {}));
    EXPECT_EQ(
        emit_script(name("ü:1"), EventPayload(Json(1.5)), std::vector<std::uint32_t>{7}, kOrigin),
        emit_of("ü:1", "1.5", {7}));
}

// Payloads that could end a string or a script if they were pasted as text.
TEST(EmitScript, PayloadTextIsEscapedJson) {
    struct Case {
        const char* what;
        Json payload;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"quotes", Json("it's \"quoted\""), R"("it's \"quoted\"")"},
        {"backslashes", Json("a\\b\\\\"), R"("a\\b\\\\")"},
        {"line and paragraph separators", Json("a\u2028b\u2029c"), R"("a\u2028b\u2029c")"},
        {"separators in a key", Json::parse("{\"\u2028\": 1}"), R"({"\u2028":1})"},
        {"end of script tag", Json("</script><script>alert(1)</script>"),
         R"("</script><script>alert(1)</script>")"},
        {"control characters", Json(std::string("\n\r\t\0", 4)), R"("\n\r\t\u0000")"},
        // Text that is not UTF-8, such as an encoded lone surrogate, becomes
        // U+FFFD, once per byte the reader cannot use.
        {"encoded lone surrogate", Json("a\xED\xA0\x80z"),
         "\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz\""},
        {"stray byte", Json("\xFF"), "\"\xEF\xBF\xBD\""},
        {"other non-ASCII stays as it is", Json("ü😀"), "\"ü😀\""},
    };
    for (const auto& c : cases) {
        // The payload is checked alone first, so a failure tells whether the JSON or the script
        // around it is wrong.
        EXPECT_EQ(EventPayload(c.payload).json(), c.written) << c.what;
        EXPECT_EQ(
            emit_script(name("e"), EventPayload(c.payload), std::vector<std::uint32_t>{1}, kOrigin),
            emit_of("e", c.written, {1}))
            << c.what;
    }
}

TEST(EmitScript, ProtoKeysGoThroughJsonParse) {
    // As an object literal, {"__proto__": …} would set the prototype; only
    // JSON.parse makes it a member.
    const Json payload = Json::parse(R"({"__proto__": {"polluted": "it's"}})");
    // The JSON sits inside a single-quoted JavaScript string here, so the apostrophe in it's gains
    // a backslash that plain JSON would not have.
    EXPECT_EQ(emit_script(name("e"), EventPayload(payload), std::vector<std::uint32_t>{1}, kOrigin),
              emit_of("e", R"(JSON.parse('{"__proto__":{"polluted":"it\'s"}}'))", {1}));
    // Anywhere in the value, and also as a plain string (harmless).
    const Json nested = Json::parse(R"([{"a": {"__proto__": 1}}])");
    EXPECT_EQ(emit_script(name("e"), EventPayload(nested), {}, kOrigin),
              emit_of("e", R"(JSON.parse('[{"a":{"__proto__":1}}]'))", {}));
    EXPECT_EQ(emit_script(name("e"), EventPayload(Json("__proto__")), {}, kOrigin),
              emit_of("e", R"(JSON.parse('"__proto__"'))", {}));
    // A key that only resembles it is written as it is.
    EXPECT_EQ(
        emit_script(name("e"), EventPayload(Json::parse(R"({"__proto__x": 1})")), {}, kOrigin),
        emit_of("e", R"({"__proto__x":1})", {}));
}

TEST(EmitScript, LargeObjectsAndArraysGoThroughJsonParse) {
    // Just above the threshold: a string member of exactly the right size.
    Json object;
    // JSON leaves an apostrophe as one byte, so the size stays predictable, while the quoted
    // JSON.parse argument has to escape each of them.
    object["k"] = std::string(kCallbackParseThreshold - 7, '\'');  // {"k":"…"} is 8 bytes more
    const std::string text = object.dump();
    // Stops the test if the text is not exactly one byte past the threshold, since the case would
    // then no longer probe the boundary.
    ASSERT_EQ(text.size(), kCallbackParseThreshold + 1);
    EXPECT_EQ(emit_script(name("e"), EventPayload(object), {}, kOrigin),
              emit_of("e", json_parse_expression(text), {}));

    // At the threshold it stays a literal.
    object["k"] = std::string(kCallbackParseThreshold - 8, 'x');
    // The 8 bytes around the string bring the text to exactly kCallbackParseThreshold, so the
    // limit itself still counts as small.
    EXPECT_EQ(emit_script(name("e"), EventPayload(object), {}, kOrigin),
              emit_of("e", object.dump(), {}));

    // A long string is never parsed.
    const Json text_payload = std::string(kCallbackParseThreshold * 2, 'x');
    EXPECT_EQ(emit_script(name("e"), EventPayload(text_payload), {}, kOrigin),
              emit_of("e", text_payload.dump(), {}));
}

TEST(ListenScript, DefinesTheListenerInTheRegistry) {
    // The registry and the per-event table have a null prototype, so an event called constructor
    // finds no inherited member. Only the listener entry is configurable, which lets it be deleted
    // later; defineProperty makes the other two permanent by default.
    EXPECT_EQ(
        listen_script(name("vireo://resize"), 3, EventTarget::webview_window("main"), 4294967295u),
        "(function () { if (window['__internal_unstable_listeners_object_id__'] === undefined) "
        "Object.defineProperty(window, '__internal_unstable_listeners_object_id__', "
        "{value: Object.create(null)}); "
        "const listeners = window['__internal_unstable_listeners_object_id__']; "
        "if (listeners['vireo://resize'] === undefined) "
        "Object.defineProperty(listeners, 'vireo://resize', {value: Object.create(null)}); "
        "Object.defineProperty(listeners['vireo://resize'], '3', "
        "{value: {target: {\"kind\":\"WebviewWindow\",\"label\":\"main\"}, handlerId: 4294967295}, "
        "configurable: true}) })()");
}

TEST(ListenScript, LabelsAreWrittenAsJson) {
    const std::string script =
        listen_script(name(""), 0, EventTarget::window("it's \"x\"\\\u2028</script>"), 1);
    EXPECT_NE(script.find(R"({target: {"kind":"Window","label":"it's \"x\"\\\u2028</script>"}, )"),
              std::string::npos)
        << script;
    // Searches for the real separator character, which must not be left anywhere in the script
    // once the label is escaped.
    EXPECT_EQ(script.find("\u2028"), std::string::npos);
    EXPECT_NE(script.find("Object.defineProperty(listeners[''], '0', "), std::string::npos);
    EXPECT_NE(
        listen_script(name("x"), 1, EventTarget::any(), 2).find(R"({target: {"kind":"Any"}, )"),
        std::string::npos);
}

}  // namespace
}  // namespace vireo::bridge
