#pragma once
// The application side of the primary transport: a POST on the `ipc` scheme
// becomes an Invocation, and the Response given to its responder becomes the
// HTTP-style answer. Nothing here knows the toolkit; the backend converts its
// request and answer types to and from these.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vireo/base/result.hpp"
#include "vireo/bridge/access_gate.hpp"
#include "vireo/bridge/invocation.hpp"
#include "vireo/bridge/invoke_key.hpp"

namespace vireo::bridge {

// The largest request body the scheme takes: it is read on the main thread
// and parsed there, so a page must not make it read without end. A binary
// echo of 10 MiB, or its JSON form as an array of numbers (up to four bytes
// each), fits.
inline constexpr std::size_t kIpcBodyLimit = 64 * 1024 * 1024;

// How reading a body ended.
enum class BodyRead { complete, too_large, unreadable };

// Reads the whole body through `read`, stopping as soon as it holds more
// than `limit` bytes; the buffer grows with what arrives, never beyond the
// limit and one chunk.
BodyRead read_body(const BodyReader& read, std::size_t limit, Bytes& body);

// Whether the web view that the handler was registered for still exists.
enum class WebViewState { alive, gone };

// The answers given before any parsing: OPTIONS, a method other than POST, a
// web view that is gone. Nothing for a POST whose web view is alive.
std::optional<HttpAnswer> answer_before_parse(std::string_view method, WebViewState state);

// Reads a POST into an Invocation (without web view label and responder,
// which the caller sets), stopping at the first failure; the error is the
// text the page receives. The body is `request.body` (the reader is not
// used).
Result<Invocation> parse_ipc_request(HttpRequest request);

// Status 500, text/plain, the message as body.
HttpAnswer failure_answer(std::string_view message);

// The status 200 answer for a handler's response.
HttpAnswer answer_for(Response response);

// A request whose invoke key is not this run's: it gets no answer at all, and
// its body was never read.
struct IpcDropped {};

// Everything up to authorization: an answer to send now, a request to drop,
// or an Invocation to authorize and dispatch. The headers are read first,
// then the invoke key is compared with `invoke_key`, then `gate` judges the
// call's command and origin for web view `webview_label` (a refusal is
// answered as the access layer answers it), and only a request that passes
// both has its body read (up to `body_limit` bytes; a larger one is answered
// 413) and parsed. A request with a wrong key, or one its origin may not
// make, is therefore never answered with a failure of its body.
using IpcOutcome = std::variant<HttpAnswer, Invocation, IpcDropped>;
IpcOutcome handle_ipc_request(HttpRequest request, WebViewState state, std::string_view invoke_key,
                              std::size_t body_limit = kIpcBodyLimit, const AccessGate& gate = {},
                              std::string_view webview_label = {});

// A responder that turns the response into its answer and hands it to
// `send` (from whichever thread responds).
Responder make_ipc_responder(std::function<void(HttpAnswer)> send);

}  // namespace vireo::bridge
