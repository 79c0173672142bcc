#pragma once
// The application side of the fallback transport: a JSON text posted to the
// web view's native message handler `ipc`, answered by callback scripts.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "vireo/base/result.hpp"
#include "vireo/bridge/invocation.hpp"
#include "vireo/bridge/ipc_request.hpp"
#include "vireo/bridge/script_evaluator.hpp"

namespace vireo::bridge {

// Reads the posted text into an Invocation: command, callback ids, payload
// as the body, `options.headers` as the headers, the invoke key. Origin, web
// view label and responder are left for the caller. The error is the JSON
// reader's message. The invoke key is the message's own field when it has
// one, `relay_key` otherwise (the key a relay of the shell vouches for);
// without either the field is missing.
Result<Invocation> parse_fallback_message(std::string_view text, std::string_view relay_key = {});

// console.error("JSON error: <message>"), the message written as JSON.
std::string json_error_script(std::string_view reader_message);

// The callback script that delivers `response` to the page of `origin`: the
// success callback for either success (raw bytes as a JSON array of
// numbers), the error callback for a failure.
std::string fallback_answer_script(const Response& response, std::uint32_t callback,
                                   std::uint32_t error, std::string_view origin);

// A responder that evaluates fallback_answer_script in the web view, bound
// to `origin`, the origin of the page that asked (as page_origin writes it):
// a page of another origin shown by then never gets the answer. The outcome
// of the evaluation is not awaited.
Responder make_fallback_responder(BoundScriptEvaluator evaluate, std::string webview_label,
                                  std::string origin, std::uint32_t callback, std::uint32_t error);

// What to do with one posted message.
struct FallbackIgnored {};
struct FallbackScript {
    std::string script;  // evaluate it in the page, and stop there
};
// The message carried the wrong invoke key: it gets no answer at all.
struct FallbackDropped {};
using FallbackOutcome = std::variant<FallbackIgnored, FallbackScript, FallbackDropped, Invocation>;

// Everything up to authorization. A message that cannot be read gives a
// console error script; when its callback identifiers can still be read, the
// script also refuses the call with the reader's message, as the scheme does
// with its status 500. `sender_origin` is the serialised origin
// of the document that posted the message, not its URL: a sandboxed document
// keeps the URL it was served from but has an opaque origin. A message whose
// sender origin does not parse ("null" among them) is ignored, as its origin
// cannot be classified. The invoke key the message carries (or the relay
// vouches for) is compared with `invoke_key` before anything else is made of
// it. The Invocation has its origin set; web view label and responder are the
// caller's.
FallbackOutcome handle_fallback_message(std::string_view text, std::string_view sender_origin,
                                        WebViewState state, std::string_view invoke_key,
                                        std::string_view relay_key = {});

}  // namespace vireo::bridge
