#include "vireo/bridge/fallback.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vireo::bridge {
namespace {

std::string message_with(const std::string& options) {
    return R"({"cmd":"plugin:window|inner_size","callback":11,"error":12,)"
           R"("payload":{"label":"main"},"__VIREO_INVOKE_KEY__":"key")" +
           (options.empty() ? std::string() : ",\"options\":" + options) + "}";
}

TEST(FallbackMessage, BuildsTheInvocation) {
    auto invocation = parse_fallback_message(message_with(
        R"({"headers":{"Vireo-Channel-Id":"4","X-Note":"a b"},"customProtocolIpcBlocked":true})"));
    ASSERT_TRUE(invocation) << invocation.error().message;
    EXPECT_EQ(invocation->command, "plugin:window|inner_size");
    EXPECT_EQ(invocation->callback, 11u);
    EXPECT_EQ(invocation->error, 12u);
    EXPECT_EQ(invocation->invoke_key, "key");
    const Json* payload = invocation->body.json();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(*payload, Json({{"label", "main"}}));
    ASSERT_NE(invocation->headers.find("vireo-channel-id"), nullptr);
    EXPECT_EQ(*invocation->headers.find("vireo-channel-id"), "4");
    EXPECT_EQ(invocation->headers.entries().size(), 2u);

    for (const char* options : {"", "null", "{}", R"({"headers":null})"}) {
        auto plain = parse_fallback_message(message_with(options));
        ASSERT_TRUE(plain) << options << ": " << plain.error().message;
        EXPECT_TRUE(plain->headers.entries().empty());
    }
}

// The shell's relay hands on the run's key beside the message; it counts
// only for a message without a key of its own, so a hand-made message with
// a guessed key is judged by that guess.
TEST(FallbackMessage, TheRelayKeyCountsOnlyForAMessageWithoutOne) {
    const std::string bare = R"({"cmd":"x","callback":1,"error":2,"payload":null})";
    auto relayed = parse_fallback_message(bare, "run-key");
    ASSERT_TRUE(relayed) << relayed.error().message;
    EXPECT_EQ(relayed->invoke_key, "run-key");

    auto guessed = parse_fallback_message(
        R"({"cmd":"x","callback":1,"error":2,"payload":null,"__VIREO_INVOKE_KEY__":"guess"})",
        "run-key");
    ASSERT_TRUE(guessed) << guessed.error().message;
    EXPECT_EQ(guessed->invoke_key, "guess");

    auto wrong_type = parse_fallback_message(
        R"({"cmd":"x","callback":1,"error":2,"payload":null,"__VIREO_INVOKE_KEY__":5})", "run-key");
    EXPECT_FALSE(wrong_type);

    auto none = parse_fallback_message(bare);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "missing field `__VIREO_INVOKE_KEY__`");
}

TEST(FallbackMessage, ReaderMessages) {
    const std::pair<std::string, const char*> cases[] = {
        {message_with(R"({"headers":{"Bad Name":"v"}})"), "invalid header `Bad Name` `v`"},
        {message_with(R"({"headers":{"X":"line\nbreak"}})"), "invalid header `X` `line\nbreak`"},
        {message_with(R"({"headers":{"":"v"}})"), "invalid header `` `v`"},
        {message_with(R"({"headers":{"X":5}})"), "invalid type: integer `5`, expected a string"},
        {message_with(R"({"customProtocolIpcBlocked":"yes"})"),
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"callback":1,"error":2,"payload":null,"__VIREO_INVOKE_KEY__":"k"})",
         "missing field `cmd`"},
        {R"({"cmd":"x","callback":-1,"error":2,"payload":null,"__VIREO_INVOKE_KEY__":"k"})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"cmd":"x","callback":1,"error":2,"payload":null})",
         "missing field `__VIREO_INVOKE_KEY__`"},
        {R"({"cmd":"x","callback":1,"error":2,"__VIREO_INVOKE_KEY__":"k"})",
         "missing field `payload`"},
        {"[1]", "invalid type: sequence, expected struct InvokeMessage"},
    };
    for (const auto& [text, message] : cases) {
        auto result = parse_fallback_message(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().message, message) << text;
    }
}

TEST(FallbackMessage, MalformedTextGivesAConsoleErrorScript) {
    auto outcome = handle_fallback_message("{\"cmd\": ", "https://murmurlet.app/capsule",
                                           WebViewState::alive, "key");
    ASSERT_TRUE(std::holds_alternative<FallbackScript>(outcome));
    const std::string& script = std::get<FallbackScript>(outcome).script;
    EXPECT_EQ(script.rfind("console.error(\"JSON error: parse error at line 1, column 9", 0), 0u)
        << script;
    EXPECT_EQ(script.back(), ')');

    // The message is written as JSON, whatever the page sent.
    EXPECT_EQ(json_error_script("bad \"'</script>\n"),
              R"(console.error("JSON error: bad \"'</script>\n"))");
}

// A message that cannot be dispatched but whose callbacks can be read is
// refused through its failure callback, beside the console error; one whose
// callbacks cannot be read stays with the console error.
TEST(FallbackMessage, AnUnreadableMessageIsRefusedWhenItsCallbacksCanBeRead) {
    const std::string refusal = "window.__VIREO_INTERNALS__.runCallback(12, ";
    const std::pair<std::string, bool> cases[] = {
        // Unpaired surrogates, as the page's JSON writer escapes them.
        {R"({"cmd":"echo","callback":11,"error":12,"payload":{"text":"\ud800"}})", true},
        {R"({"cmd":"echo","callback":11,"error":12,"payload":"a\uDFFFb"})", true},
        {R"({"cmd":"e\udbff","callback":11,"error":12,"payload":null})", true},
        {R"({"cmd":"echo","callback":11,"error":12,"payload":{"\ud83d":1}})", true},
        // Readable, but not a message that can be dispatched.
        {message_with(R"({"headers":{"Bad Name":"v"}})"), true},
        {R"({"cmd":5,"callback":11,"error":12,"payload":null})", true},
        // No callbacks to answer.
        {R"({"cmd":"echo","callback":11,"payload":"\ud800"})", false},
        {R"({"cmd":"echo","callback":11,"error":-12,"payload":"\ud800"})", false},
        {"{\"cmd\": ", false},
        {R"(["\ud800"])", false},
    };
    for (const auto& [text, refused] : cases) {
        auto outcome =
            handle_fallback_message(text, "https://murmurlet.app", WebViewState::alive, "key");
        ASSERT_TRUE(std::holds_alternative<FallbackScript>(outcome)) << text;
        const std::string& script = std::get<FallbackScript>(outcome).script;
        EXPECT_EQ(script.rfind("console.error(\"JSON error: ", 0), 0u) << script;
        EXPECT_EQ(script.find(refusal) != std::string::npos, refused) << script;
    }

    // The refusal carries the reader's message, as JSON.
    auto outcome =
        handle_fallback_message(R"({"cmd":"x","callback":1,"error":2,"payload":"\ud800"})",
                                "https://murmurlet.app", WebViewState::alive, "key");
    const std::string& script = std::get<FallbackScript>(outcome).script;
    const auto at =
        script.find(";window.__VIREO_INTERNALS__.runCallback(2, \"parse error at line 1");
    ASSERT_NE(at, std::string::npos) << script;
    // Meant for the document that posted it, by the origin it reported.
    EXPECT_TRUE(script.ends_with(", \"https://murmurlet.app\")")) << script;
}

// Names that only the transport or the engine sets on the scheme are not
// taken from a page's options.
TEST(FallbackMessage, TransportHeadersAreNotTakenFromTheOptions) {
    auto invocation = parse_fallback_message(
        message_with(R"({"headers":{"Origin":"https://murmurlet.app","vireo-invoke-key":"key",)"
                     R"("Vireo-Callback":"1","VIREO-ERROR":"2","content-type":"application/json",)"
                     R"("Vireo-Channel-Id":"4","X-Note":"n"}})"));
    ASSERT_TRUE(invocation) << invocation.error().message;
    const std::vector<std::pair<std::string, std::string>> kept = {{"Vireo-Channel-Id", "4"},
                                                                   {"X-Note", "n"}};
    EXPECT_EQ(invocation->headers.entries(), kept);
    EXPECT_EQ(invocation->headers.find("origin"), nullptr);
    EXPECT_EQ(invocation->invoke_key, "key");
}

TEST(FallbackMessage, SenderAndWebView) {
    auto dispatched = handle_fallback_message(message_with(""), "https://murmurlet.app",
                                              WebViewState::alive, "key");
    ASSERT_TRUE(std::holds_alternative<Invocation>(dispatched));
    EXPECT_EQ(std::get<Invocation>(dispatched).origin.origin(), "https://murmurlet.app");

    // A sender whose origin cannot be classified is not dispatched: the
    // opaque origin of a sandboxed document among them, whatever its URL.
    for (const char* sender : {"not a url", "null", ""}) {
        EXPECT_TRUE(std::holds_alternative<FallbackIgnored>(
            handle_fallback_message(message_with(""), sender, WebViewState::alive, "key")))
            << sender;
    }
    EXPECT_TRUE(std::holds_alternative<FallbackIgnored>(handle_fallback_message(
        message_with(""), "https://murmurlet.app/", WebViewState::gone, "key")));
    EXPECT_TRUE(std::holds_alternative<FallbackIgnored>(
        handle_fallback_message("{", "https://murmurlet.app/", WebViewState::gone, "key")));
}

// The key is compared here, once, before the message is looked at further:
// a wrong one (the message's own, or the relay's for a message without one)
// drops the message unanswered, whatever it asks for and whoever sent it.
TEST(FallbackMessage, AWrongInvokeKeyIsDroppedUnanswered) {
    const std::string bare = R"({"cmd":"plugin:window|inner_size","callback":1,"error":2,)"
                             R"("payload":null})";
    struct Case {
        std::string text;
        std::string relay_key;
        bool dropped;
    };
    const Case cases[] = {
        {message_with(""), "", false},
        {bare, "key", false},
        {bare, "kez", true},
        {bare, "key!", true},
        {message_with(""), "other", false},  // the message's own key counts
        {R"({"cmd":"resize_window","callback":1,"error":2,"payload":null,)"
         R"("__VIREO_INVOKE_KEY__":"ke"})",
         "key", true},
        {R"({"cmd":"plugin:__VIREO_CHANNEL__|fetch","callback":1,"error":2,"payload":null,)"
         R"("__VIREO_INVOKE_KEY__":""})",
         "", true},
    };
    for (const auto& c : cases) {
        for (const char* sender : {"https://murmurlet.app", "https://elsewhere.example"}) {
            auto outcome =
                handle_fallback_message(c.text, sender, WebViewState::alive, "key", c.relay_key);
            EXPECT_EQ(std::holds_alternative<FallbackDropped>(outcome), c.dropped)
                << c.text << " relay `" << c.relay_key << "` from " << sender;
            EXPECT_EQ(std::holds_alternative<Invocation>(outcome), !c.dropped) << c.text;
        }
    }
}

// A message over the limit is refused by its first bytes only: the rest
// would not even parse here, and the answer is still the size refusal, sent
// to the failure callback when the head names one. Under the limit the same
// text is parsed.
TEST(FallbackMessage, AMessageOverTheLimitIsRefusedUnparsed) {
    const std::string head = R"({"cmd":"x","callback":5,"error":6,"payload":[)";
    const std::string unreadable = head + std::string(200, '[');
    const struct {
        std::string text;
        std::size_t limit;
        std::string script;
    } cases[] = {
        {unreadable, 100,
         R"(console.error("message is larger than 100 bytes");)"
         R"(window.__VIREO_INTERNALS__.runCallback(6, "message is larger than 100 bytes", )"
         R"("https://murmurlet.app"))"},
        // No callbacks in the first 64 KiB: only the console hears of it.
        {R"({"payload":")" + std::string(70000, 'a') + R"(","cmd":"x","callback":5,"error":6})",
         100, R"(console.error("message is larger than 100 bytes"))"},
        {"[" + std::string(200, '1') + "]", 100,
         R"(console.error("message is larger than 100 bytes"))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto outcome = handle_fallback_message(c.text, "https://murmurlet.app", WebViewState::alive,
                                               "key", "key", {}, "main", c.limit);
        ASSERT_TRUE(std::holds_alternative<FallbackScript>(outcome));
        EXPECT_EQ(std::get<FallbackScript>(outcome).script, c.script);
    }
    // At the limit it is parsed as any message.
    const std::string fits = R"({"cmd":"x","callback":5,"error":6,"payload":null})";
    EXPECT_TRUE(std::holds_alternative<Invocation>(
        handle_fallback_message(fits, "https://murmurlet.app", WebViewState::alive, "key", "key",
                                {}, "main", fits.size())));
    EXPECT_GE(kFallbackMessageLimit, kIpcBodyLimit);
}

// A page of an origin the gate admits nowhere is refused by the members that
// name its call, read without building its value: a payload nested deeper
// than any parse takes still gets the access refusal, not a parse failure.
// Its key is judged as for any message, wherever its own key field sits.
TEST(FallbackMessage, AnOriginAdmittedNowhereIsRefusedBeforeItsMessageIsParsed) {
    std::vector<std::string> admitted_asks;
    AccessGate gate;
    gate.admits_origin = [&](const url::Url& origin, std::string_view webview) {
        admitted_asks.push_back(origin.origin() + " " + std::string(webview));
        return origin.origin() == "https://murmurlet.app";
    };
    gate.refusal = [](std::string_view command, const url::Url&,
                      std::string_view) -> std::optional<std::string> {
        return "Command " + std::string(command) + " not allowed by ACL";
    };
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const auto message = [&](const std::string& tail) {
        return R"({"cmd":"tally","callback":3,"error":4,"payload":)" + deep + tail + "}";
    };
    const std::string refusal =
        R"(window.__VIREO_INTERNALS__.runCallback(4, "Command tally not allowed by ACL", )"
        R"("https://elsewhere.example"))";
    const struct {
        std::string text;
        std::string relay_key;
        const char* outcome;  // "refused", "dropped" or "ignored"
    } cases[] = {
        {message(""), "key", "refused"},
        {message(R"(,"__VIREO_INVOKE_KEY__":"key")"), "", "refused"},
        {message(R"(,"__VIREO_INVOKE_KEY__":"wrong")"), "key", "dropped"},
        {message(R"(,"__VIREO_INVOKE_KEY__":7)"), "key", "dropped"},
        {message(""), "", "ignored"},
        {R"({"cmd":"tally","payload":)" + deep + "}", "key", "ignored"},
        {R"({"cmd":"tally","callback":3,"error":4,"payload":)" + deep, "key", "refused"},
        {"[1,2]", "key", "ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(c.text.size() > 40 ? c.text.size() - 40 : 0));
        admitted_asks.clear();
        auto outcome =
            handle_fallback_message(c.text, "https://elsewhere.example", WebViewState::alive, "key",
                                    c.relay_key, gate, "main");
        EXPECT_EQ(admitted_asks, std::vector<std::string>{"https://elsewhere.example main"});
        const std::string expected = c.outcome;
        if (expected == "refused") {
            ASSERT_TRUE(std::holds_alternative<FallbackScript>(outcome));
            EXPECT_EQ(std::get<FallbackScript>(outcome).script, refusal);
        } else if (expected == "dropped") {
            EXPECT_TRUE(std::holds_alternative<FallbackDropped>(outcome));
        } else {
            EXPECT_TRUE(std::holds_alternative<FallbackIgnored>(outcome));
        }
    }

    // The product's page passes the gate and is parsed: the same deep
    // payload is a parse failure there.
    auto parsed = handle_fallback_message(message(""), "https://murmurlet.app", WebViewState::alive,
                                          "key", "key", gate, "main");
    ASSERT_TRUE(std::holds_alternative<FallbackScript>(parsed));
    EXPECT_NE(std::get<FallbackScript>(parsed).script.find("JSON error"), std::string::npos);
}

// A message that came only as its head is never taken for the call: it is
// refused by its size, by its origin when the gate admits that nowhere, and
// otherwise told it was not delivered whole, each sent to the failure
// callback its head names. With no callback to answer, or nowhere to answer
// it, nothing is.
TEST(HeldMessage, IsRefusedFromItsHeadAndNeverRunAsTheCall) {
    AccessGate gate;
    gate.admits_origin = [](const url::Url& origin, std::string_view) {
        return origin.origin() == "https://murmurlet.app";
    };
    gate.refusal = [](std::string_view command, const url::Url&,
                      std::string_view) -> std::optional<std::string> {
        return "Command " + std::string(command) + " not allowed by ACL";
    };
    // A whole, well-formed call with the right key: were it read as the
    // message, it would be the invocation.
    const std::string head = R"({"cmd":"tally","callback":3,"error":4,"payload":{},)"
                             R"("__VIREO_INVOKE_KEY__":"key"})";
    const std::string own = "https://murmurlet.app";
    const std::string foreign = "https://elsewhere.example";
    const auto to = [](const std::string& origin, const std::string& text) {
        return "window.__VIREO_INTERNALS__.runCallback(4, \"" + text + "\", \"" + origin + "\")";
    };
    const struct {
        const char* name;
        HeldBack why;
        std::string head;
        std::size_t size;
        std::string origin;
        WebViewState state;
        std::optional<std::string> script;  // none: ignored
    } cases[] = {
        {"too large", HeldBack::too_large, head, 200, own, WebViewState::alive,
         "console.error(\"message is larger than 100 bytes\");" +
             to(own, "message is larger than 100 bytes")},
        {"held for its document, longer than the limit", HeldBack::other_document, head, 200, own,
         WebViewState::alive,
         "console.error(\"message is larger than 100 bytes\");" +
             to(own, "message is larger than 100 bytes")},
        {"held for its document, admitted origin", HeldBack::other_document, head, head.size(), own,
         WebViewState::alive, to(own, "message was not delivered whole")},
        {"held for its document, origin admitted nowhere", HeldBack::other_document, head,
         head.size(), foreign, WebViewState::alive,
         to(foreign, "Command tally not allowed by ACL")},
        {"no failure callback in the head", HeldBack::other_document,
         R"({"cmd":"tally","callback":3)", 30, own, WebViewState::alive, std::nullopt},
        {"the web view is gone", HeldBack::too_large, head, 200, own, WebViewState::gone,
         std::nullopt},
        {"a sender origin that does not parse", HeldBack::other_document, head, head.size(), "null",
         WebViewState::alive, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = handle_held_message(c.why, c.head, c.size, c.origin, c.state, "key", "key",
                                           gate, "main", 100);
        if (!c.script) {
            EXPECT_TRUE(std::holds_alternative<FallbackIgnored>(outcome));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<FallbackScript>(outcome));
        EXPECT_EQ(std::get<FallbackScript>(outcome).script, *c.script);
    }
}

TEST(FallbackResponder, AnswersThroughCallbackScripts) {
    std::vector<std::pair<std::string, std::string>> evaluated;
    auto evaluate = [&](std::string_view label, std::string_view origin, std::string script,
                        ScriptDelivery delivery) -> Result<void> {
        EXPECT_EQ(delivery, ScriptDelivery::joined);
        // Bound to the page that asked.
        EXPECT_EQ(origin, "https://murmurlet.app");
        evaluated.emplace_back(std::string(label), std::move(script));
        return {};
    };
    const std::string origin = "https://murmurlet.app";
    make_fallback_responder(evaluate, "main", origin, 11, 12)
        .respond(Response::ok_json_text(R"({"a":1})"));
    make_fallback_responder(evaluate, "main", origin, 11, 12)
        .respond(Response::ok_bytes({0, 7, 255}));
    make_fallback_responder(evaluate, "main", origin, 11, 12)
        .respond(Response::error_message("Command x not found"));

    ASSERT_EQ(evaluated.size(), 3u);
    EXPECT_EQ(evaluated[0].first, "main");
    EXPECT_EQ(evaluated[0].second,
              R"(window.__VIREO_INTERNALS__.runCallback(11, {"a":1}, "https://murmurlet.app"))");
    EXPECT_EQ(evaluated[1].second,
              R"(window.__VIREO_INTERNALS__.runCallback(11, [0,7,255], "https://murmurlet.app"))");
    EXPECT_EQ(evaluated[2].second,
              R"(window.__VIREO_INTERNALS__.runCallback(12, "Command x not found", )"
              R"("https://murmurlet.app"))");

    // Large answers take the same route as on every callback script.
    const std::string big = "[" + std::string(10240, '1') + "]";
    EXPECT_EQ(fallback_answer_script(Response::ok_json_text(big), 1, 2, origin),
              "window.__VIREO_INTERNALS__.runCallback(1, JSON.parse('" + big +
                  "'), \"https://murmurlet.app\")");
}

}  // namespace
}  // namespace vireo::bridge
