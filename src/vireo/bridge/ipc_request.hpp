#pragma once
// The application side of the primary transport: a POST on the `ipc` scheme
// becomes an Invocation, and the Response given to its responder becomes the
// HTTP-style answer. Nothing here knows the toolkit; the backend converts its
// request and answer types to and from these.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vireo/base/result.hpp"
#include "vireo/bridge/invocation.hpp"

namespace vireo::bridge {

struct IpcRequest {
    std::string method;
    std::string path;  // as the engine gives it: percent-encoded, no query
    Headers headers;
    Bytes body;
};

struct HttpAnswer {
    int status = 200;
    // Content-Type is one of these; the access-control headers are always
    // present.
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;

    // The first header of that name, ignoring ASCII case.
    const std::string* header(std::string_view name) const;
    std::string_view body_text() const {
        return {reinterpret_cast<const char*>(body.data()), body.size()};
    }
};

// Whether the web view that the handler was registered for still exists.
enum class WebViewState { alive, gone };

// The answers given before any parsing: OPTIONS, a method other than POST, a
// web view that is gone. Nothing for a POST whose web view is alive.
std::optional<HttpAnswer> answer_before_parse(std::string_view method, WebViewState state);

// Reads a POST into an Invocation (without web view label and responder,
// which the caller sets), stopping at the first failure; the error is the
// text the page receives.
Result<Invocation> parse_ipc_request(IpcRequest request);

// Status 500, text/plain, the message as body.
HttpAnswer failure_answer(std::string_view message);

// The status 200 answer for a handler's response.
HttpAnswer answer_for(Response response);

// Everything up to authorization: either an answer to send now, or an
// Invocation to authorize and dispatch.
using IpcOutcome = std::variant<HttpAnswer, Invocation>;
IpcOutcome handle_ipc_request(IpcRequest request, WebViewState state);

// A responder that turns the response into its answer and hands it to
// `send` (from whichever thread responds).
Responder make_ipc_responder(std::function<void(HttpAnswer)> send);

}  // namespace vireo::bridge
