#include "vireo/bridge/ipc_request.hpp"

#include <algorithm>
#include <string>

#include "vireo/brand.hpp"
#include "vireo/bridge/json_reader.hpp"
#include "vireo/bridge/media_type.hpp"
#include "vireo/bridge/text.hpp"
#include "vireo/url/url.hpp"

namespace vireo::bridge {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts) out += part;
    return out;
}

// Every answer of the handler carries these, so that a page of any origin
// can read the answer and its kind.
void add_access_control(HttpAnswer& answer) {
    answer.headers.emplace_back("Access-Control-Allow-Origin", "*");
    answer.headers.emplace_back("Access-Control-Expose-Headers",
                                std::string(brand::kResponseHeader));
}

HttpAnswer text_answer(int status, std::string_view body) {
    HttpAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", "text/plain");
    answer.body = to_bytes(body);
    add_access_control(answer);
    return answer;
}

// One of the shell's own request headers, read as text: `role` is the word
// used in the failure texts ("invoke key", "callback", "error").
Result<std::string> brand_header(const Headers& headers, std::string_view name,
                                 std::string_view role) {
    const std::string* value = headers.find(name);
    if (value == nullptr) return make_error(concat({"missing ", name, " header"}));
    if (!text::is_visible_ascii(*value)) {
        return make_error(concat({brand::kShellName, " ", role, " header value must be a string"}));
    }
    return *value;
}

Result<std::uint32_t> callback_header(const Headers& headers, std::string_view name,
                                      std::string_view role) {
    auto value = brand_header(headers, name, role);
    if (!value) return std::move(value).error();
    auto number = text::parse_u32(*value);
    if (!number) {
        return make_error(
            concat({brand::kShellName, " ", role, " header value must be a numeric string"}));
    }
    return *number;
}

}  // namespace

std::optional<HttpAnswer> answer_before_parse(std::string_view method, WebViewState state) {
    if (method == "OPTIONS") {
        HttpAnswer answer;
        answer.headers.emplace_back("Access-Control-Allow-Headers", "*");
        add_access_control(answer);
        return answer;
    }
    if (method != "POST") return text_answer(405, "only POST and OPTIONS are allowed");
    if (state == WebViewState::gone) return text_answer(500, "failed to acquire webview reference");
    return std::nullopt;
}

namespace {

// Everything but the body, in the order of the failure texts; the content
// type is kept for the body.
Result<Invocation> parse_head(HttpRequest& request, MediaType& content_type) {
    Invocation invocation;

    std::string_view path = request.path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    invocation.command = text::percent_decode_lossy(path);

    // A value that cannot be read as text counts as no header at all.
    content_type = MediaType{"application", "octet-stream", {}};
    if (const std::string* value = request.headers.find("Content-Type");
        value != nullptr && text::is_visible_ascii(*value)) {
        auto parsed = parse_media_type(*value);
        if (!parsed) return make_error("unknown content type");
        content_type = std::move(*parsed);
    }

    auto invoke_key = brand_header(request.headers, brand::kInvokeKeyHeader, "invoke key");
    if (!invoke_key) return std::move(invoke_key).error();
    invocation.invoke_key = std::move(*invoke_key);

    const std::string* origin = request.headers.find("Origin");
    if (origin == nullptr) return make_error("missing Origin header");
    if (!text::is_visible_ascii(*origin)) return make_error("Origin header value must be a string");
    auto origin_url = url::parse(*origin);
    if (!origin_url) return make_error("Origin header is not a valid URL");
    invocation.origin = std::move(*origin_url);

    auto callback = callback_header(request.headers, brand::kCallbackHeader, "callback");
    if (!callback) return std::move(callback).error();
    invocation.callback = *callback;
    auto error = callback_header(request.headers, brand::kErrorHeader, "error");
    if (!error) return std::move(error).error();
    invocation.error = *error;
    return invocation;
}

Result<void> parse_body(Bytes body, const MediaType& content_type, Invocation& invocation) {
    if (content_type.is(kOctetStream)) {
        invocation.body = std::move(body);
    } else if (content_type.is(kJson)) {
        if (body.empty()) {
            invocation.body = Json::object();
        } else {
            auto value =
                text::parse_json({reinterpret_cast<const char*>(body.data()), body.size()});
            if (!value) return std::move(value).error();
            invocation.body = std::move(*value);
        }
    } else {
        return make_error(
            concat({"content type ", content_type.to_string(), " is not implemented"}));
    }
    return {};
}

}  // namespace

BodyRead read_body(const BodyReader& read, std::size_t limit, Bytes& body) {
    // Small bodies are the rule; large ones grow the buffer by doubling, and
    // one byte past the limit is enough to know it is too large. It grows
    // only once full: a read that comes short leaves the room in which the
    // end is read, so a body is copied as seldom as doubling allows.
    constexpr std::size_t kChunk = 64 * 1024;
    body.clear();
    if (!read) return BodyRead::complete;
    std::size_t used = 0;
    while (true) {
        if (used == body.size())
            body.resize(std::min(std::max(used + kChunk, used * 2), limit + 1));
        auto got = read(body.data() + used, body.size() - used);
        if (!got) {
            body.clear();
            return BodyRead::unreadable;
        }
        used += *got;
        if (used > limit) {
            body.clear();
            return BodyRead::too_large;
        }
        if (*got == 0) break;
    }
    body.resize(used);
    return BodyRead::complete;
}

Result<Invocation> parse_ipc_request(HttpRequest request) {
    MediaType content_type;
    auto invocation = parse_head(request, content_type);
    if (!invocation) return invocation;
    auto body = parse_body(std::move(request.body), content_type, *invocation);
    if (!body) return body.error();
    invocation->headers = std::move(request.headers);
    return invocation;
}

HttpAnswer failure_answer(std::string_view message) { return text_answer(500, message); }

HttpAnswer answer_for(Response response) {
    HttpAnswer answer;
    switch (response.kind) {
        case Response::Kind::ok_json:
            answer.headers.emplace_back("Content-Type", std::string(kJson));
            answer.headers.emplace_back(std::string(brand::kResponseHeader), "ok");
            answer.body = to_bytes(response.json);
            break;
        case Response::Kind::ok_bytes:
            answer.headers.emplace_back("Content-Type", std::string(kOctetStream));
            answer.headers.emplace_back(std::string(brand::kResponseHeader), "ok");
            answer.body = std::move(response.bytes);
            break;
        case Response::Kind::error:
            answer.headers.emplace_back("Content-Type", std::string(kJson));
            answer.headers.emplace_back(std::string(brand::kResponseHeader), "error");
            answer.body = to_bytes(response.json);
            break;
    }
    add_access_control(answer);
    return answer;
}

IpcOutcome handle_ipc_request(HttpRequest request, WebViewState state, std::string_view invoke_key,
                              std::size_t body_limit, const AccessGate& gate,
                              std::string_view webview_label) {
    if (auto early = answer_before_parse(request.method, state)) return std::move(*early);
    MediaType content_type;
    auto invocation = parse_head(request, content_type);
    if (!invocation) return failure_answer(invocation.error().message);
    // Before the body is read: a caller without the key costs no more than
    // its headers.
    if (!invoke_key_matches(invoke_key, invocation->invoke_key)) return IpcDropped{};
    // A page whose origin may not make this call is refused by what its
    // headers say: its body is neither read nor parsed.
    if (gate.refusal) {
        if (auto refusal = gate.refusal(invocation->command, invocation->origin, webview_label)) {
            return answer_for(Response::error_message(*refusal));
        }
    }
    // A group that takes small arguments only holds its calls to fewer bytes.
    if (gate.body_limit) {
        if (const std::size_t own = gate.body_limit(invocation->command); own != 0)
            body_limit = std::min(body_limit, own);
    }

    Bytes body = std::move(request.body);
    if (request.read_body) {
        switch (read_body(request.read_body, body_limit, body)) {
            case BodyRead::complete:
                break;
            case BodyRead::too_large:
                return text_answer(413, concat({"request body is larger than ",
                                                std::to_string(body_limit), " bytes"}));
            case BodyRead::unreadable:
                return failure_answer("failed to read the request body");
        }
    } else if (body.size() > body_limit) {
        return text_answer(
            413, concat({"request body is larger than ", std::to_string(body_limit), " bytes"}));
    }
    auto parsed = parse_body(std::move(body), content_type, *invocation);
    if (!parsed) return failure_answer(parsed.error().message);
    invocation->headers = std::move(request.headers);
    return std::move(invocation).value();
}

Responder make_ipc_responder(std::function<void(HttpAnswer)> send) {
    return Responder(
        [send = std::move(send)](Response response) { send(answer_for(std::move(response))); });
}

}  // namespace vireo::bridge
