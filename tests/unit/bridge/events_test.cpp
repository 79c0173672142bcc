/*
 * Exercises the value types behind the event commands: names, targets, filters and payloads. Names
 * and targets are tested both directly and through the argument decoder, where the exact error
 * text matters as much as the refusal. Filters are tested by running each one over a fixed table
 * of listener targets and comparing the names of those it lets through. Payloads are checked by
 * the JSON text they produce.
 */
#include "vireo/bridge/events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vireo::bridge {
namespace {

// Compared as a whole message for a direct refusal, and as the tail of a longer one when the name
// arrives as a command argument.
constexpr std::string_view kRefusal =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// An empty name is valid, and so are __proto__ and constructor, which mean something special on
// JavaScript objects. Scripts that use names as keys have to cope with them.
TEST(EventName, ValidNames) {
    // Letters and digits of any script: Arabic-Indic digits, a Roman numeral
    // (a letter number), superscript two (a number).
    const std::vector<std::string> valid = {
        "",          "ü:1",         "vireo://close-requested",
        "a-b/c:d_e", "Ωmega",       "日本語",
        "٣٤",        "Ⅻ",           "x²",
        "__proto__", "constructor",
    };
    // The predicate and EventName::make must agree, and the accepted text must come back byte for
    // byte, without normalization.
    for (const auto& name : valid) {
        EXPECT_TRUE(is_valid_event_name(name)) << name;
        auto made = EventName::make(name);
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->text(), name);
    }
}

TEST(EventName, InvalidNamesAreRefusedWithTheFixedText) {
    // The last entry gives its length explicitly. Without it the string would end at the NUL and
    // become the valid name a. The emoji is well-formed UTF-8 but neither a letter nor a number.
    const std::vector<std::string> invalid = {
        "a b",
        "a'b",
        "a\\b",
        "a.b",
        "a\nb",
        "it's",
        "\xE2\x80\xA8",  // U+2028, a separator
        "\xC2\xA0",      // no-break space
        "a\xFF",         // not UTF-8
        "\xED\xA0\x80",  // an encoded surrogate
        "\xC3",          // a truncated sequence
        "emoji\xF0\x9F\x98\x80",
        std::string("a\0b", 3),
    };
    for (const auto& name : invalid) {
        EXPECT_FALSE(is_valid_event_name(name)) << name;
        auto made = EventName::make(name);
        ASSERT_FALSE(made) << name;
        EXPECT_EQ(made.error().message, kRefusal);
    }
}

TEST(EventName, DecoderGivesTheArgumentFailureText) {
    using args::get;
    // A string with bad characters gets the name rule's text, while the number 5 fails earlier, on
    // its type, and never reaches that rule.
    EXPECT_EQ(get<EventName>("listen", Json::parse(R"({"event": "a b"})"), "event").error().message,
              "invalid args `event` for command `listen`: " + std::string(kRefusal));
    EXPECT_EQ(
        get<EventName>("emit", Json::parse(R"({"event": 5})"), "event").error().message,
        "invalid args `event` for command `emit`: invalid type: integer `5`, expected a string");
    auto empty = get<EventName>("listen", Json::parse(R"({"event": ""})"), "event");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "");
}

// An expected label of "" stands both for kinds that carry no label and for a label that was given
// but empty.
struct TargetCase {
    const char* json;
    TargetKind kind;
    const char* label;
};

TEST(EventTarget, DecodesEveryKind) {
    const std::vector<TargetCase> cases = {
        {R"({"kind": "Any"})", TargetKind::any, ""},
        {R"({"kind": "App"})", TargetKind::app, ""},
        {R"({"kind": "AnyLabel", "label": "main"})", TargetKind::any_label, "main"},
        {R"({"kind": "Window", "label": "main"})", TargetKind::window, "main"},
        {R"({"kind": "Webview", "label": "x y"})", TargetKind::webview, "x y"},
        {R"({"label": "main", "kind": "WebviewWindow"})", TargetKind::webview_window, "main"},
        // A label where none belongs, and other members, are ignored.
        {R"({"kind": "Any", "label": "main", "extra": 1})", TargetKind::any, ""},
        {R"({"kind": "Window", "label": ""})", TargetKind::window, ""},
    };
    for (const auto& c : cases) {
        auto target = args::decode<EventTarget>(Json::parse(c.json));
        // Reading target.error() here is fine for a successful decode, because gtest evaluates the
        // streamed text only when the assertion fails.
        ASSERT_TRUE(target) << c.json << ": " << target.error().message;
        EXPECT_EQ(target->kind, c.kind) << c.json;
        EXPECT_EQ(target->label, c.label) << c.json;
    }
}

TEST(EventTarget, MalformedTargetsGiveTheReadersText) {
    // Kinds are case-sensitive, so any is unknown although Any exists. A label that is absent and
    // one that is null give different messages: the first is a missing field, the second a wrong
    // type.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"("Any")", "invalid type: string \"Any\", expected adjacently tagged enum EventTarget"},
        {R"(null)", "invalid type: null, expected adjacently tagged enum EventTarget"},
        {R"({})", "missing field `kind`"},
        {R"({"kind": 1})", "invalid type: integer `1`, expected variant identifier"},
        {R"({"kind": "any"})",
         "unknown variant `any`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
         "`WebviewWindow`"},
        {R"({"kind": "Window"})", "missing field `label`"},
        {R"({"kind": "AnyLabel", "label": null})", "invalid type: null, expected a string"},
        {R"({"kind": "Webview", "label": 3})", "invalid type: integer `3`, expected a string"},
    };
    for (const auto& [json, message] : cases) {
        auto target = args::decode<EventTarget>(Json::parse(json));
        ASSERT_FALSE(target) << json;
        EXPECT_EQ(target.error().message, message) << json;
    }
    // The same decoding error gains a prefix naming the argument and the command when it is read
    // through args::get.
    EXPECT_EQ(args::get<EventTarget>("emit_to", Json::parse(R"({"target": {"kind": "Window"}})"),
                                     "target")
                  .error()
                  .message,
              "invalid args `target` for command `emit_to`: missing field `label`");
}

// Any and App are written without a label member, rather than with an empty or null one.
TEST(EventTarget, WrittenKindFirst) {
    EXPECT_EQ(target_json(EventTarget::any()).dump(), R"({"kind":"Any"})");
    EXPECT_EQ(target_json(EventTarget::app()).dump(), R"({"kind":"App"})");
    EXPECT_EQ(target_json(EventTarget::any_label("main")).dump(),
              R"({"kind":"AnyLabel","label":"main"})");
    EXPECT_EQ(target_json(EventTarget::window("w")).dump(), R"({"kind":"Window","label":"w"})");
    EXPECT_EQ(target_json(EventTarget::webview("v")).dump(), R"({"kind":"Webview","label":"v"})");
    EXPECT_EQ(target_json(EventTarget::webview_window("main")).dump(),
              R"({"kind":"WebviewWindow","label":"main"})");
}

// Every listener target that the tables below talk about.
const std::vector<std::pair<const char*, EventTarget>>& listener_targets() {
    // The order matters, because reached reports names in this order and the expected lists follow
    // it. Window Main differs from Window main only in case, so a filter that ignored case would
    // show up as an extra name.
    static const std::vector<std::pair<const char*, EventTarget>> targets = {
        {"Any", EventTarget::any()},
        {"App", EventTarget::app()},
        {"AnyLabel main", EventTarget::any_label("main")},
        {"Window main", EventTarget::window("main")},
        {"Webview main", EventTarget::webview("main")},
        {"WebviewWindow main", EventTarget::webview_window("main")},
        {"AnyLabel other", EventTarget::any_label("other")},
        {"Window other", EventTarget::window("other")},
        {"Webview other", EventTarget::webview("other")},
        {"WebviewWindow other", EventTarget::webview_window("other")},
        {"Window Main", EventTarget::window("Main")},
    };
    return targets;
}

// Turns a filter into the list of table names it passes, so a failed comparison shows which
// listeners were wrongly reached or missed.
std::vector<std::string> reached(const EventFilter& filter) {
    std::vector<std::string> out;
    for (const auto& [name, target] : listener_targets()) {
        if (filter.passes(target)) out.emplace_back(name);
    }
    return out;
}

TEST(EventFilter, WhichListenersAnEmitReaches) {
    using V = std::vector<std::string>;
    const V all = reached(EventFilter::everyone());
    // Makes sure the baseline holds the full table; otherwise the next comparison could succeed
    // with two equally incomplete lists.
    EXPECT_EQ(all.size(), listener_targets().size());

    EXPECT_EQ(reached(EventFilter::to(EventTarget::any())), all);
    // Label main selects all four labelled kinds with that exact label, plus Any. App has no label
    // to match and stays out.
    EXPECT_EQ(reached(EventFilter::to(EventTarget::any_label("main"))),
              (V{"Any", "AnyLabel main", "Window main", "Webview main", "WebviewWindow main"}));
    // A target with a kind needs both parts to match. For window main, WebviewWindow main has the
    // right label but another kind, and Window other has the right kind but another label. Any and
    // AnyLabel main pass because they do not ask for a kind.
    EXPECT_EQ(reached(EventFilter::to(EventTarget::window("main"))),
              (V{"Any", "AnyLabel main", "Window main"}));
    EXPECT_EQ(reached(EventFilter::to(EventTarget::webview("main"))),
              (V{"Any", "AnyLabel main", "Webview main"}));
    EXPECT_EQ(reached(EventFilter::to(EventTarget::webview_window("main"))),
              (V{"Any", "AnyLabel main", "WebviewWindow main"}));
    EXPECT_EQ(reached(EventFilter::to(EventTarget::app())), (V{"Any", "App"}));
    EXPECT_EQ(reached(EventFilter::to(EventTarget::window("other"))),
              (V{"Any", "AnyLabel other", "Window other"}));

    // The shell's own scopes leave out any-label listeners.
    EXPECT_EQ(reached(EventFilter::window_scoped("main")),
              (V{"Any", "Window main", "WebviewWindow main"}));
    // WebviewWindow main is in both shell scopes, whereas a filter made with to for a plain window
    // or webview leaves it out.
    EXPECT_EQ(reached(EventFilter::webview_scoped("main")),
              (V{"Any", "Webview main", "WebviewWindow main"}));
}

TEST(EventPayload, MissingIsNullAndBothJsonKindsAreWritten) {
    EXPECT_EQ(EventPayload().json(), "null");
    // Keys come out sorted for this JSON type, so b, a in the input becomes a, b.
    EXPECT_EQ(EventPayload(Json::parse(R"({"b": 1, "a": [true, null]})")).json(),
              R"({"a":[true,null],"b":1})");
    // The ordered type keeps insertion order: width stays ahead of height, which sorting would
    // have reversed.
    nlohmann::ordered_json ordered;
    ordered["width"] = 1;
    ordered["height"] = 2;
    EXPECT_EQ(EventPayload(ordered).json(), R"({"width":1,"height":2})");
}

}  // namespace
}  // namespace vireo::bridge
