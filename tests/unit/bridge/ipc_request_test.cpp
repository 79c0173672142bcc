/*
 * Follows a call over the HTTP transport from the raw request to the answer. Most tests take the
 * same valid request, change one part of it and look at what comes back: an early answer, a parse
 * failure, a silent drop or an Invocation. Run through the whole handler, a request has its method
 * and web view checked first, then most of its headers, then the key, then the access gate, and
 * its body is read last. The order matters as much as the results, so the body source counts its
 * reads and the gate records its calls.
 */
#include "vireo/bridge/ipc_request.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vireo::bridge {
namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request that parses, as the page's transport sends it.
HttpRequest valid_request() {
    HttpRequest request;
    request.method = "POST";
    // The path carries the command percent-encoded: %3A is the colon and %7C the bar, so it
    // decodes to plugin:window|set_size, the command later tests expect.
    request.path = "/plugin%3Awindow%7Cset_size";
    request.headers.add("Content-Type", "application/json");
    request.headers.add("Vireo-Invoke-Key", "the-invoke-key");
    request.headers.add("Origin", "https://murmurlet.app");
    request.headers.add("Vireo-Callback", "1");
    request.headers.add("Vireo-Error", "2");
    request.body = {'{', '"', 'a', '"', ':', '1', '}'};
    return request;
}

// Sets (or, with nothing, removes) a header of the request.
void set_header(HttpRequest& request, const std::string& name, std::optional<std::string> value) {
    // The list is rebuilt so that the other headers keep their order. Names are compared exactly
    // here, case included, so a name must be spelt as in valid_request; another spelling would add
    // a second header instead of replacing the first.
    Headers rebuilt;
    bool done = false;
    for (const auto& [key, current] : request.headers.entries()) {
        if (key != name) {
            rebuilt.add(key, current);
        } else if (value && !done) {
            // The new value takes the place of the first match, and later headers of the same name
            // are left out.
            rebuilt.add(key, *value);
            done = true;
        }
    }
    // A header that was not there goes to the end, which is where a removed header lands when a
    // test puts it back.
    if (value && !done) rebuilt.add(name, *value);
    request.headers = rebuilt;
}

// Takes the request by value, so a caller can parse the same request again after changing it. A
// request that parses gives a marker text, which makes an unexpected success show up as a plain
// text mismatch.
std::string parse_error(HttpRequest request) {
    auto result = parse_ipc_request(std::move(request));
    return result ? std::string("<parsed>") : result.error().message;
}

// One broken header and the message it must give; a case without a value removes the header.
struct FailureCase {
    const char* header;
    std::optional<std::string> value;
    const char* expected;
};

TEST(IpcRequestParse, EachFaultHasItsText) {
    // The unsupported content types are reported in a normal form, not as sent:
    // Application/JSON;Charset="utf-8" comes back in lower case, with a space after the semicolon
    // and no quotes. For the callback, 4294967296 is 2^32, one more than a u32 holds.
    const FailureCase cases[] = {
        {"Content-Type", "garbage", "unknown content type"},
        {"Content-Type", "/json", "unknown content type"},
        {"Content-Type", "text/plain", "content type text/plain is not implemented"},
        {"Content-Type", "application/json; charset=utf-8",
         "content type application/json; charset=utf-8 is not implemented"},
        {"Content-Type", "Application/JSON;Charset=\"utf-8\"",
         "content type application/json; charset=utf-8 is not implemented"},
        {"Vireo-Invoke-Key", std::nullopt, "missing Vireo-Invoke-Key header"},
        {"Vireo-Invoke-Key", "key\x01", "Vireo invoke key header value must be a string"},
        {"Origin", std::nullopt, "missing Origin header"},
        {"Origin", "https://caf\xc3\xa9.example", "Origin header value must be a string"},
        {"Origin", "murmurlet.app", "Origin header is not a valid URL"},
        {"Origin", "https://exa mple.com", "Origin header is not a valid URL"},
        // What an opaque origin (a sandboxed frame, a data: document) sends.
        {"Origin", "null", "Origin header is not a valid URL"},
        {"Vireo-Callback", std::nullopt, "missing Vireo-Callback header"},
        {"Vireo-Callback", "1\x7f", "Vireo callback header value must be a string"},
        {"Vireo-Callback", "-1", "Vireo callback header value must be a numeric string"},
        {"Vireo-Callback", "4294967296", "Vireo callback header value must be a numeric string"},
        {"Vireo-Callback", "12a", "Vireo callback header value must be a numeric string"},
        {"Vireo-Callback", "", "Vireo callback header value must be a numeric string"},
        {"Vireo-Callback", " 1", "Vireo callback header value must be a numeric string"},
        {"Vireo-Error", std::nullopt, "missing Vireo-Error header"},
        {"Vireo-Error", "\xff", "Vireo error header value must be a string"},
        {"Vireo-Error", "1.5", "Vireo error header value must be a numeric string"},
    };
    for (const auto& c : cases) {
        // A fresh request for each case, so that no fault carries over to the next one.
        HttpRequest request = valid_request();
        set_header(request, c.header, c.value);
        EXPECT_EQ(parse_error(std::move(request)), c.expected)
            << c.header << ": " << c.value.value_or("<none>");
    }
}

// With every step broken, each fix reveals the next step's failure: the
// parse stops at the first failure, in a fixed order.
TEST(IpcRequestParse, StopsAtTheFirstFailureInOrder) {
    // Five headers and the body are broken at once, so the message shows which check ran first.
    HttpRequest request = valid_request();
    set_header(request, "Content-Type", "nonsense");
    set_header(request, "Vireo-Invoke-Key", std::nullopt);
    set_header(request, "Origin", std::nullopt);
    set_header(request, "Vireo-Callback", "x");
    set_header(request, "Vireo-Error", "y");
    request.body = {'{'};

    const std::pair<const char*, std::optional<std::string>> fixes[] = {
        {"Content-Type", "application/json"},
        {"Vireo-Invoke-Key", "k"},
        {"Origin", "https://murmurlet.app"},
        {"Vireo-Callback", "1"},
        {"Vireo-Error", "2"},
    };
    // Entry i is the failure seen before fix i is applied, so both arrays have to stay in the
    // order of the checks. A check added to the parser needs an entry in each, at the same
    // position.
    const char* expected[] = {
        "unknown content type",
        "missing Vireo-Invoke-Key header",
        "missing Origin header",
        "Vireo callback header value must be a numeric string",
        "Vireo error header value must be a numeric string",
    };
    for (std::size_t i = 0; i < std::size(fixes); ++i) {
        EXPECT_EQ(parse_error(request), expected[i]);
        set_header(request, fixes[i].first, fixes[i].second);
    }
    // Last comes the body.
    EXPECT_EQ(parse_error(request).rfind("parse error at line 1, column 2", 0), 0u)
        << parse_error(request);
}

TEST(IpcRequestParse, ReadsAValidRequest) {
    HttpRequest request = valid_request();
    // The two ends of the u32 range: 4294967295 is 2^32 - 1, and 0 is a valid callback number too.
    set_header(request, "Vireo-Callback", "4294967295");
    set_header(request, "Vireo-Error", "0");
    // The request is copied in, not moved, because its headers are compared with the result
    // further down.
    auto result = parse_ipc_request(request);
    ASSERT_TRUE(result) << result.error().message;
    const Invocation& invocation = *result;
    EXPECT_EQ(invocation.command, "plugin:window|set_size");
    EXPECT_EQ(invocation.callback, 4294967295u);
    EXPECT_EQ(invocation.error, 0u);
    EXPECT_EQ(invocation.invoke_key, "the-invoke-key");
    // The origin is kept as a parsed URL, so its href gains the slash that the header did not
    // have.
    EXPECT_EQ(invocation.origin.href(), "https://murmurlet.app/");
    const Json* body = invocation.body.json();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(*body, Json({{"a", 1}}));
    // Every request header is kept, in arrival order.
    EXPECT_EQ(invocation.headers.entries(), request.headers.entries());
    // The lookup ignores case: the header was added as Vireo-Invoke-Key.
    ASSERT_NE(invocation.headers.find("vireo-invoke-key"), nullptr);
    EXPECT_EQ(*invocation.headers.find("vireo-invoke-key"), "the-invoke-key");
}

// The content type picks the form of the body, raw bytes or parsed JSON, and the expected Body
// holds that form as well as the value.
TEST(IpcRequestParse, BodyFollowsTheContentType) {
    struct Case {
        std::optional<std::string> content_type;
        Bytes body;
        Body expected;
    };
    // An empty body means different things by type: as JSON it becomes an empty object, not a
    // parse failure, and as an octet stream it stays an empty run of bytes. The type is matched
    // without regard to case or to spaces around it.
    const Case cases[] = {
        // No content type: the bytes as they are.
        {std::nullopt, {1, 2, 3}, Bytes{1, 2, 3}},
        // A value that is not text counts as no content type.
        {"application/json\xc3\xa9", {'{', '}'}, Bytes{'{', '}'}},
        {"Application/Octet-Stream", {0, 255}, Bytes{0, 255}},
        {" application/octet-stream ", {}, Bytes{}},
        {"application/json", {}, Json::object()},
        {"APPLICATION/JSON", {'[', '1', ']'}, Json::array({1})},
        {"application/json", {'n', 'u', 'l', 'l'}, Json(nullptr)},
    };
    for (const auto& c : cases) {
        HttpRequest request = valid_request();
        set_header(request, "Content-Type", c.content_type);
        request.body = c.body;
        auto result = parse_ipc_request(std::move(request));
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->body, c.expected) << c.content_type.value_or("<none>");
    }
}

// Nesting is capped so that no later copy or dump of a page's value can run
// out of stack; brackets inside strings do not count.
TEST(IpcRequestParse, JsonBodyNestingIsLimited) {
    auto parse_body = [](const std::string& json) {
        HttpRequest request = valid_request();
        request.body.assign(json.begin(), json.end());
        return parse_ipc_request(std::move(request));
    };
    // 128 nested arrays are the deepest value that still parses.
    const std::string deepest = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(parse_body(deepest));
    // The text holds 1000 braces inside a string, then an escaped quote, then the real closing
    // quote. A depth count that took the escaped quote for the end of the string would lose track
    // of where the string stops.
    const std::string quoted = "[\"" + std::string(1000, '{') + "\\\"\"]";
    EXPECT_TRUE(parse_body(quoted)) << quoted;
    auto too_deep = parse_body("{\"a\":\n" + std::string(128, '[') + std::string(128, ']') + "}");
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().message,
              "parse error at line 2, column 128: nesting deeper than 128 levels");
}

TEST(IpcRequestParse, CommandKeyIsPercentDecodedLossily) {
    // One leading slash is dropped if there is one, and an encoded slash becomes part of the
    // command. A percent sign without two hex digits after it stays as it is. E2 82 is the valid
    // start of a character cut short and gives one replacement, while ED A0 80 and C0 AF can start
    // no valid character, so each of their bytes gives its own: three and two.
    const std::pair<const char*, const char*> cases[] = {
        {"/plugin%3Aevent%7Clisten", "plugin:event|listen"},
        {"/resize_window", "resize_window"},
        {"resize_window", "resize_window"},
        {"/a%2Fb%20c", "a/b c"},
        {"/100%", "100%"},
        {"/%zz%4", "%zz%4"},
        {"/caf%C3%A9", "caf\xc3\xa9"},
        // Bytes that are not UTF-8 become U+FFFD, one per ill-formed part.
        {"/x%FFy", "x\xef\xbf\xbdy"},
        {"/%E2%82", "\xef\xbf\xbd"},
        {"/%ED%A0%80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"/%C0%AF", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& [path, command] : cases) {
        HttpRequest request = valid_request();
        request.path = path;
        auto result = parse_ipc_request(std::move(request));
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->command, command) << path;
    }
}

// Adds the two headers shared by the answers checked here, after the answer's own. Answers are
// compared as ordered lists, so a change in the order of headers fails these tests too.
HeaderList cors(HeaderList own) {
    own.emplace_back("Access-Control-Allow-Origin", "*");
    own.emplace_back("Access-Control-Expose-Headers", "Vireo-Response");
    return own;
}

TEST(IpcAnswers, OptionsMethodAndGoneWebView) {
    // The method is looked at before the web view: OPTIONS gets its 200 even when the web view is
    // gone.
    auto options = answer_before_parse("OPTIONS", WebViewState::gone);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 200);
    EXPECT_TRUE(options->body.empty());
    EXPECT_EQ(options->headers, cors({{"Access-Control-Allow-Headers", "*"}}));

    // Methods are matched by exact case, so a lower-case post is refused like any other method.
    for (const char* method : {"GET", "PUT", "post", ""}) {
        auto refused = answer_before_parse(method, WebViewState::alive);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 405) << method;
        EXPECT_EQ(refused->headers, cors({{"Content-Type", "text/plain"}}));
        EXPECT_EQ(refused->body_text(), "only POST and OPTIONS are allowed");
    }

    auto gone = answer_before_parse("POST", WebViewState::gone);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 500);
    EXPECT_EQ(gone->headers, cors({{"Content-Type", "text/plain"}}));
    EXPECT_EQ(gone->body_text(), "failed to acquire webview reference");

    // No answer here means that the request goes on to be parsed.
    EXPECT_FALSE(answer_before_parse("POST", WebViewState::alive));
}

// Runs the whole handler, which gives either an answer to send back at once or an Invocation to
// dispatch. A missing key header is a header fault and gets a text; it is not dropped as a wrong
// key would be.
TEST(IpcAnswers, ParseFailureIsAnswered500WithoutReachingDispatch) {
    HttpRequest request = valid_request();
    set_header(request, "Vireo-Invoke-Key", std::nullopt);
    auto outcome = handle_ipc_request(std::move(request), WebViewState::alive, "the-invoke-key");
    ASSERT_TRUE(std::holds_alternative<HttpAnswer>(outcome));
    const auto& answer = std::get<HttpAnswer>(outcome);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.headers, cors({{"Content-Type", "text/plain"}}));
    EXPECT_EQ(answer.body_text(), "missing Vireo-Invoke-Key header");

    auto parsed = handle_ipc_request(valid_request(), WebViewState::alive, "the-invoke-key");
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
    EXPECT_EQ(std::get<Invocation>(parsed).command, "plugin:window|set_size");

    // The request has no fault of its own and the key is right, so the answer can come from
    // nothing but the state of the web view.
    auto gone = handle_ipc_request(valid_request(), WebViewState::gone, "the-invoke-key");
    ASSERT_TRUE(std::holds_alternative<HttpAnswer>(gone));
    EXPECT_EQ(std::get<HttpAnswer>(gone).body_text(), "failed to acquire webview reference");
}

TEST(IpcAnswers, ResponsesBecome200WithTheirKind) {
    struct Case {
        Response response;
        const char* content_type;
        const char* kind;
        Bytes body;
    };
    // A command that fails is still answered with status 200; the Vireo-Response header tells the
    // page which kind it got. The error text is sent as a JSON string, so its body has four bytes,
    // the quotes included.
    const Case cases[] = {
        {Response::ok(Json({{"w", 380}})), "application/json", "ok",
         Bytes{'{', '"', 'w', '"', ':', '3', '8', '0', '}'}},
        {Response::ok_bytes({0, 1, 255}), "application/octet-stream", "ok", Bytes{0, 1, 255}},
        {Response::error_message("no"), "application/json", "error", Bytes{'"', 'n', 'o', '"'}},
    };
    // Text that is not UTF-8 inside a value does not fail the answer.
    EXPECT_EQ(answer_for(Response::ok(Json("a\xff"
                                           "b")))
                  .body_text(),
              "\"a\xef\xbf\xbd"
              "b\"");
    for (const auto& c : cases) {
        HttpAnswer answer = answer_for(c.response);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.headers,
                  cors({{"Content-Type", c.content_type}, {"Vireo-Response", c.kind}}));
        EXPECT_EQ(answer.body, c.body);
    }
}

// The first response is the one sent. A second respond on the same responder must neither send
// another answer nor replace the first.
TEST(IpcAnswers, ResponderAnswersOnce) {
    std::vector<HttpAnswer> sent;
    Responder responder =
        make_ipc_responder([&](HttpAnswer answer) { sent.push_back(std::move(answer)); });
    responder.respond(Response::ok(nullptr));
    responder.respond(Response::error_message("late"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body_text(), "null");
    EXPECT_EQ(*sent[0].header("vireo-response"), "ok");
}

// A body that arrives in pieces of at most `piece` bytes, counting the
// reads; `fail_at` makes that read fail.
struct PiecewiseBody {
    // The source of the body: `offered` is how many bytes have been handed out so far, and is also
    // the position of the next read.
    Bytes data;
    std::size_t piece = 7;
    std::size_t offered = 0;
    int reads = 0;
    int fail_at = -1;

    // The returned reader points back at this object, so the object must stay in place and outlive
    // every request that holds the reader.
    BodyReader reader() {
        return [this](std::uint8_t* into, std::size_t size) -> Result<std::size_t> {
            // The count is compared before it goes up, so `fail_at` counts from zero: 0 fails the
            // first read, and -1 matches none. A failed read is counted as well.
            if (reads++ == fail_at) return make_error("reset");
            // Gives the least of what was asked for, the piece size and what is left. With 16
            // bytes and pieces of 7, a caller with enough room gets 7, 7 and 2, then 0, which
            // marks the end of the body.
            const std::size_t n = std::min({size, piece, data.size() - offered});
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offered), n, into);
            offered += n;
            return n;
        };
    }
};

TEST(IpcBody, ReadsUpToTheLimitAndNoFurther) {
    // The sizes sit on both sides of the limit: 16 bytes pass a limit of 16, and 17 do not. A body
    // of exactly the limit is told from a longer one only by asking for more after the limit is
    // reached.
    const struct {
        std::size_t size;
        std::size_t limit;
        std::size_t piece;
        BodyRead outcome;
    } cases[] = {
        {0, 16, 7, BodyRead::complete},
        {16, 16, 7, BodyRead::complete},
        {17, 16, 7, BodyRead::too_large},
        {200000, 200000, 65536, BodyRead::complete},
        {200001, 200000, 65536, BodyRead::too_large},
        {5'000'000, 1'000'000, 65536, BodyRead::too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " of " + std::to_string(c.limit));
        PiecewiseBody source;
        source.piece = c.piece;
        for (std::size_t i = 0; i < c.size; ++i)
            source.data.push_back(static_cast<std::uint8_t>(i * 7));
        // The buffer starts with other bytes in it, so the checks below also show that old content
        // is replaced on success and cleared on failure.
        Bytes body{1, 2, 3};
        EXPECT_EQ(read_body(source.reader(), c.limit, body), c.outcome);
        if (c.outcome == BodyRead::complete) {
            EXPECT_EQ(body, source.data);
        } else {
            EXPECT_TRUE(body.empty());
            // It stopped once past the limit: at most one byte beyond it
            // was asked for.
            EXPECT_LE(source.offered, c.limit + 1);
        }
    }

    PiecewiseBody broken;
    broken.data = Bytes(100, 1);
    // Three reads succeed and the fourth fails. The bytes already received are thrown away, so a
    // caller never sees half a body.
    broken.fail_at = 3;
    Bytes body;
    EXPECT_EQ(read_body(broken.reader(), 1000, body), BodyRead::unreadable);
    EXPECT_TRUE(body.empty());
}

// The body is read only for the right key; a wrong key is dropped without a
// read or a parse, whatever the body holds.
TEST(IpcBody, TheKeyIsComparedBeforeTheBodyIsRead) {
    // The rows for text/xml show where the content type stands: a type that is not implemented
    // gets its 500 with the right key but is dropped with a wrong one, so in the handler this
    // fault is reported after the key is compared. The 101 spaces get 413 rather than a parse
    // failure, because the size is judged before the JSON.
    const struct {
        std::string key;
        std::string content_type;
        std::string body;
        std::size_t limit;
        std::optional<int> status;  // nothing: an invocation; -1: dropped
        std::string text;
    } cases[] = {
        {"the-invoke-key", "application/json", R"({"a":1})", 100, std::nullopt, ""},
        {"the-invoke-key", "application/json", "{", 100, 500,
         "parse error at line 1, column 2: syntax error while parsing object key - unexpected end "
         "of input; expected string literal"},
        {"the-invoke-key", "application/json", std::string(101, ' '), 100, 413,
         "request body is larger than 100 bytes"},
        {"the-invoke-key", "text/xml", "<a/>", 100, 500,
         "content type text/xml is not implemented"},
        // A wrong key: dropped, even where the right key would get a parse
        // failure or the size refusal.
        {"another-key", "application/json", R"({"a":1})", 100, -1, ""},
        {"another-key", "application/json", "{", 100, -1, ""},
        {"another-key", "text/xml", "<a/>", 100, -1, ""},
        {"another-key", "application/octet-stream", std::string(5000, 'x'), 100, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + c.content_type + " " + c.body.substr(0, 20));
        HttpRequest request = valid_request();
        set_header(request, "Content-Type", c.content_type);
        // The body is left empty so that the content can come only through the reader, where it is
        // counted.
        request.body.clear();
        PiecewiseBody source;
        source.data.assign(c.body.begin(), c.body.end());
        request.read_body = source.reader();
        auto outcome = handle_ipc_request(std::move(request), WebViewState::alive, c.key, c.limit);
        if (!c.status) {
            ASSERT_TRUE(std::holds_alternative<Invocation>(outcome));
            EXPECT_EQ(std::get<Invocation>(outcome).body, Body(Json({{"a", 1}})));
        } else if (*c.status == -1) {
            EXPECT_TRUE(std::holds_alternative<IpcDropped>(outcome));
            // No reads at all, even for the 5000-byte body: the drop is decided by the headers
            // alone.
            EXPECT_EQ(source.reads, 0);
        } else {
            ASSERT_TRUE(std::holds_alternative<HttpAnswer>(outcome));
            const auto& answer = std::get<HttpAnswer>(outcome);
            EXPECT_EQ(answer.status, *c.status);
            EXPECT_EQ(answer.body_text(), c.text);
            // Failures of the transport are plain text and carry no Vireo-Response header, unlike
            // an error that a command returns.
            EXPECT_EQ(answer.headers, cors({{"Content-Type", "text/plain"}}));
        }
    }
}

// The access gate judges the command and the origin from the headers alone:
// a call it refuses is answered as the access layer answers it, and its body
// is never read (a reader that would fail, or a body that would not parse,
// makes no difference). The key is still compared first.
TEST(IpcBody, ACallTheGateRefusesIsAnsweredWithoutAReadOfItsBody) {
    // Records what the gate was asked, to check both that it was asked and with which values.
    std::vector<std::string> asked;
    AccessGate gate;
    // The gate admits a call by returning nothing and refuses it by returning the text for the
    // page.
    gate.refusal = [&asked](std::string_view command, const url::Url& origin,
                            std::string_view webview) -> std::optional<std::string> {
        asked.push_back(std::string(command) + " " + origin.origin() + " " + std::string(webview));
        if (origin.origin() == "https://murmurlet.app") return std::nullopt;
        return "Command " + std::string(command) + " not allowed by ACL";
    };
    // The third row would fail in two other ways, with a body over the limit of 100 and a reader
    // that fails at once, and must still get the refusal. The last row has the same failing reader
    // for an admitted origin, and there the failure does show.
    const struct {
        std::string origin;
        std::string key;
        std::string body;
        int fail_at;  // the reader's first failing read; -1: none
        const char* outcome;
    } cases[] = {
        {"https://elsewhere.example", "the-invoke-key", R"({"a":1})", -1, "refused"},
        {"https://elsewhere.example", "the-invoke-key", "{", -1, "refused"},
        {"https://elsewhere.example", "the-invoke-key", std::string(5000, 'x'), 0, "refused"},
        {"https://elsewhere.example", "another-key", R"({"a":1})", -1, "dropped"},
        {"https://murmurlet.app", "the-invoke-key", R"({"a":1})", -1, "invocation"},
        {"https://murmurlet.app", "the-invoke-key", R"({"a":1})", 0, "unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin + " " + c.key + " " + c.body.substr(0, 10));
        asked.clear();
        HttpRequest request = valid_request();
        set_header(request, "Origin", c.origin);
        request.body.clear();
        PiecewiseBody source;
        source.data.assign(c.body.begin(), c.body.end());
        source.fail_at = c.fail_at;
        request.read_body = source.reader();
        auto outcome =
            handle_ipc_request(std::move(request), WebViewState::alive, c.key, 100, gate, "main");
        const std::string expected = c.outcome;
        if (expected == "dropped") {
            EXPECT_TRUE(std::holds_alternative<IpcDropped>(outcome));
            // With a wrong key the gate is not consulted either, so the key comparison comes
            // before it.
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(source.reads, 0);
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        // The gate gets the decoded command, not the encoded path, and is asked once for each
        // request.
        EXPECT_EQ(asked[0], "plugin:window|set_size " + c.origin + " main");
        if (expected == "invocation") {
            ASSERT_TRUE(std::holds_alternative<Invocation>(outcome));
            EXPECT_GT(source.reads, 0);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HttpAnswer>(outcome));
        const auto& answer = std::get<HttpAnswer>(outcome);
        if (expected == "unreadable") {
            EXPECT_EQ(answer.status, 500);
            EXPECT_EQ(answer.body_text(), "failed to read the request body");
            continue;
        }
        // A refusal looks to the page like an error from the command itself: status 200, a JSON
        // string and the error kind, not a 500 in plain text.
        EXPECT_EQ(source.reads, 0);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body_text(), R"("Command plugin:window|set_size not allowed by ACL")");
        EXPECT_EQ(answer.headers,
                  cors({{"Content-Type", "application/json"}, {"Vireo-Response", "error"}}));
    }
}

// Header faults still come first: a request without its key header, or
// with a bad callback header, is answered whatever key the run has.
TEST(IpcBody, HeaderFaultsAreAnsweredBeforeTheKeyIsCompared) {
    HttpRequest request = valid_request();
    set_header(request, "Vireo-Callback", "12a");
    // The run's key differs from the one in the request, so with good headers this request would
    // be dropped. The answer shows that the callback header was checked first.
    auto outcome = handle_ipc_request(std::move(request), WebViewState::alive, "another-key");
    ASSERT_TRUE(std::holds_alternative<HttpAnswer>(outcome));
    EXPECT_EQ(std::get<HttpAnswer>(outcome).body_text(),
              "Vireo callback header value must be a numeric string");
}

TEST(IpcBody, TheLimitTakesATenMebibyteEcho) {
    // Four times ten mebibytes is 41,943,040 bytes, the least the limit may be.
    EXPECT_GE(kIpcBodyLimit, std::size_t{4} * 10 * 1024 * 1024);
    HttpRequest request = valid_request();
    set_header(request, "Content-Type", "application/octet-stream");
    request.body.clear();
    PiecewiseBody source;
    source.data = Bytes(10 * 1024 * 1024, 0xAB);
    // Larger pieces keep the test short: 160 of them carry the 10 MiB, where the default of 7
    // bytes would need about 1.5 million reads.
    source.piece = 65536;
    request.read_body = source.reader();
    // No limit is passed, so the handler's default has to let the body through.
    auto outcome = handle_ipc_request(std::move(request), WebViewState::alive, "the-invoke-key");
    ASSERT_TRUE(std::holds_alternative<Invocation>(outcome));
    const Bytes* bytes = std::get<Invocation>(outcome).body.bytes();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->size(), 10u * 1024 * 1024);
}

}  // namespace
}  // namespace vireo::bridge
