#pragma once
// The application side of the fallback transport: a JSON text posted to the
// web view's native message handler `ipc`, answered by callback scripts.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "vireo/base/result.hpp"
#include "vireo/bridge/access_gate.hpp"
#include "vireo/bridge/held_message.hpp"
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

// The largest message the fallback takes, as for a body on the scheme: it
// arrives on the main thread and would be parsed there.
inline constexpr std::size_t kFallbackMessageLimit = kIpcBodyLimit;

// The failure a message over the limit gets.
std::string message_too_large_text(std::size_t limit);

// What to do with one posted message.
struct FallbackIgnored {};
struct FallbackScript {
    std::string script;  // evaluate it in the page, and stop there
};
// The message carried the wrong invoke key: it gets no answer at all.
struct FallbackDropped {};
using FallbackOutcome = std::variant<FallbackIgnored, FallbackScript, FallbackDropped, Invocation>;

// Everything up to authorization, in this order, and nothing parsed before
// the last step:
//  1. a message for a web view that is gone is ignored;
//  2. `sender_origin` is the serialised origin of the document that posted
//     the message, not its URL (a sandboxed document keeps the URL it was
//     served from but has an opaque origin); one that does not parse
//     ("null" among them) is ignored, as it cannot be classified;
//  3. a message longer than `limit` bytes is refused through its failure
//     callback when the first bytes name it (only they are read), and
//     reported on the console;
//  4. a message from an origin that `gate` admits nowhere in web view
//     `webview_label` has only its top-level members scanned, without
//     building any value: a wrong invoke key drops it, and otherwise it is
//     refused as the access layer refuses such a call;
//  5. the message is parsed. One that cannot be read gives a console error
//     script; when its callback identifiers can still be read, the script
//     also refuses the call with the reader's message, as the scheme does
//     with its status 500. The invoke key the message carries (or the relay
//     vouches for) is then compared with `invoke_key`.
// The Invocation has its origin set; web view label and responder are the
// caller's.
FallbackOutcome handle_fallback_message(std::string_view text, std::string_view sender_origin,
                                        WebViewState state, std::string_view invoke_key,
                                        std::string_view relay_key = {},
                                        const AccessGate& gate = {},
                                        std::string_view webview_label = {},
                                        std::size_t limit = kFallbackMessageLimit);

// The text a message that the relay held back for its document gets, should
// the application admit that document after all.
std::string message_held_back_text();

// A message of which only `head`, its first bytes, came: held back in the
// web process or before it was copied, for `why`; `size` is its whole length
// in bytes (for `too_large`). Decided as handle_fallback_message decides, on
// the head alone and never by parsing it as the message:
//  1. a web view that is gone, or a sender origin that does not parse,
//     ignore it;
//  2. a message longer than `limit` is refused by its size, as in step 3
//     there;
//  3. a message from an origin that `gate` admits nowhere in the web view
//     is judged by the top-level members of the head, as in step 4 there;
//  4. any other is refused with message_held_back_text when its callback
//     identifiers can be read: every request ends.
FallbackOutcome handle_held_message(HeldBack why, std::string_view head, std::size_t size,
                                    std::string_view sender_origin, WebViewState state,
                                    std::string_view invoke_key, std::string_view relay_key = {},
                                    const AccessGate& gate = {},
                                    std::string_view webview_label = {},
                                    std::size_t limit = kFallbackMessageLimit);

}  // namespace vireo::bridge
