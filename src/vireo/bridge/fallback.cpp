#include "vireo/bridge/fallback.hpp"

#include "vireo/bridge/invoke_key.hpp"

#include <optional>
#include <utility>

#include "vireo/brand.hpp"
#include "vireo/bridge/args.hpp"
#include "vireo/bridge/callback_script.hpp"
#include "vireo/bridge/json_reader.hpp"
#include "vireo/bridge/text.hpp"
#include "vireo/url/url.hpp"

namespace vireo::bridge {
namespace {

// Names that only the transport itself or the engine may set on the scheme:
// a page that writes them into its options must not be taken at its word.
bool is_transport_header(std::string_view name) {
    for (std::string_view own :
         {std::string_view("Origin"), std::string_view("Content-Type"), brand::kCallbackHeader,
          brand::kErrorHeader, brand::kInvokeKeyHeader}) {
        if (text::equals_ignoring_ascii_case(name, own)) return true;
    }
    return false;
}

Result<void> read_options(const Json& message, Headers& headers) {
    auto found = message.find("options");
    if (found == message.end() || found->is_null()) return {};
    const Json& options = *found;
    if (!options.is_object()) return args::invalid_type(options, "struct Options");

    // Read only to check its type: on this platform every answer of this
    // transport is a callback script, whatever the page says.
    auto blocked = args::field<std::optional<bool>>(options, "customProtocolIpcBlocked");
    if (!blocked) return std::move(blocked).error();

    auto list = options.find("headers");
    if (list == options.end() || list->is_null()) return {};
    if (!list->is_object()) return args::invalid_type(*list, "a map");
    for (const auto& [name, value] : list->items()) {
        if (!value.is_string()) return args::invalid_type(value, "a string");
        const auto& text = value.get_ref<const std::string&>();
        if (!text::is_http_header_name(name) || !text::is_http_header_value(text)) {
            return make_error("invalid header `" + name + "` `" + text + "`");
        }
        if (!is_transport_header(name)) headers.add(name, text);
    }
    return {};
}

// The JSON text with every escape that names a surrogate (D800 to DFFF)
// turned into the escape of U+FFFD: the page's JSON writer writes an
// unpaired surrogate as such an escape, and the reader refuses it. Paired
// ones are replaced too; the result only serves to find the callbacks of a
// message that is refused anyway.
std::string without_surrogate_escapes(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i + 5 < out.size(); ++i) {
        if (out[i] != '\\') continue;
        if (out[i + 1] == 'u' && (out[i + 2] == 'd' || out[i + 2] == 'D') &&
            std::string_view("89abcdefABCDEF").find(out[i + 3]) != std::string_view::npos) {
            out.replace(i + 2, 4, "fffd");
        }
        ++i;  // the escaped character is never the start of another escape
    }
    return out;
}

// The failure callback of a message that cannot be dispatched, when both of
// its callback identifiers can still be read: the call is then refused
// rather than left pending.
std::optional<std::uint32_t> refusable(std::string_view text) {
    auto parsed = text::parse_json(text);
    if (!parsed) parsed = text::parse_json(without_surrogate_escapes(text));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto callback = args::field<std::uint32_t>(*parsed, "callback");
    auto error = args::field<std::uint32_t>(*parsed, "error");
    if (!callback || !error) return std::nullopt;
    return *error;
}

// The top-level members of a message that name its call, read by the JSON
// reader's event interface: nothing of the message is kept but these, so
// reading them costs no memory whatever the payload holds.
struct Envelope {
    std::optional<std::string> command;
    std::optional<std::uint32_t> callback;
    std::optional<std::uint32_t> error;
    bool has_own_key = false;
    std::optional<std::string> own_key;  // when the own key field is a string
    std::optional<std::string> reader_error;
};

class EnvelopeReader {
public:
    explicit EnvelopeReader(Envelope& out) : out_(out) {}

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t value) {
        if (depth_ == 1 && value <= UINT32_MAX) {
            if (member_ == "callback") {
                out_.callback = static_cast<std::uint32_t>(value);
                return true;
            }
            if (member_ == "error") {
                out_.error = static_cast<std::uint32_t>(value);
                return true;
            }
        }
        return scalar();
    }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool string(Json::string_t& value) {
        if (depth_ == 1 && member_ == "cmd") {
            out_.command = std::move(value);
            return true;
        }
        if (depth_ == 1 && member_ == brand::kInvokeKeyField) {
            out_.has_own_key = true;
            out_.own_key = std::move(value);
            return true;
        }
        return scalar();
    }
    bool binary(Json::binary_t&) { return scalar(); }
    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) {
        if (depth_ == 0) return false;  // not an object: nothing names a call
        return open();
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        if (depth_ == 1) member_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        out_.reader_error = text::json_reader_message(e.what());
        return false;
    }

private:
    // Any other value of one of the members read here makes it unreadable.
    bool scalar() {
        if (depth_ == 0) return false;
        if (depth_ == 1) forget_member();
        return true;
    }
    bool open() {
        if (depth_ == 1) forget_member();
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    void forget_member() {
        if (member_ == "cmd") out_.command.reset();
        if (member_ == "callback") out_.callback.reset();
        if (member_ == "error") out_.error.reset();
        if (member_ == brand::kInvokeKeyField) {
            out_.has_own_key = true;
            out_.own_key.reset();
        }
    }

    Envelope& out_;
    std::size_t depth_ = 0;
    std::string member_;
};

Envelope read_envelope(std::string_view text) {
    Envelope envelope;
    EnvelopeReader reader(envelope);
    // The reader keeps no stack of its own beyond one flag per level: the
    // depth of the page's text costs no native stack here.
    static_cast<void>(Json::sax_parse(text.begin(), text.end(), &reader));
    return envelope;
}

// How many leading bytes of a message over the limit are read for its
// callback identifiers; the bridge writes them before the payload.
constexpr std::size_t kHeadBytes = 64 * 1024;

// The failure callback `error` called with `reason`, for the document of
// `origin` only.
std::string refusal_script(std::uint32_t error, std::string_view reason, std::string_view origin) {
    return callback_script(error, Json(reason).dump(-1, ' ', false, Json::error_handler_t::replace),
                           origin);
}

// The top-level members the first bytes of a message hold.
Envelope read_head(std::string_view text) { return read_envelope(text.substr(0, kHeadBytes)); }

// A message over `limit`, of which `head` was read: reported on the
// console, and refused through its failure callback when the head names it.
FallbackScript refuse_too_large(const Envelope& head, std::string_view sender_origin,
                                std::size_t limit) {
    const std::string reason = message_too_large_text(limit);
    std::string script = "console.error(" + Json(reason).dump() + ")";
    if (head.callback && head.error)
        script += ";" + refusal_script(*head.error, reason, sender_origin);
    return FallbackScript{std::move(script)};
}

// Whether `gate` may admit calls of `origin` in the web view (without a gate,
// every origin goes on to the parse and the access check).
bool gate_admits(const AccessGate& gate, const url::Url& origin, std::string_view webview_label) {
    return !gate.admits_origin || !gate.refusal || gate.admits_origin(origin, webview_label);
}

// A message of an origin the gate admits nowhere, judged by its top-level
// members without building any value: a wrong invoke key drops it, a
// readable call is refused as the access layer refuses it; nothing when the
// gate lets the command through after all.
std::optional<FallbackOutcome> refuse_other_origin(std::string_view text, const url::Url& origin,
                                                   std::string_view sender_origin,
                                                   std::string_view invoke_key,
                                                   std::string_view relay_key,
                                                   const AccessGate& gate,
                                                   std::string_view webview_label) {
    const Envelope envelope = read_envelope(text);
    if (!envelope.has_own_key && relay_key.empty()) return FallbackIgnored{};
    // The key's text outlives the view of it.
    const std::string own_key = envelope.own_key.value_or("");
    const std::string_view key = envelope.has_own_key ? std::string_view(own_key) : relay_key;
    if (!invoke_key_matches(invoke_key, key)) return FallbackDropped{};
    // Without a command and both callbacks there is no one to refuse.
    if (!envelope.command || !envelope.callback || !envelope.error) return FallbackIgnored{};
    if (auto reason = gate.refusal(*envelope.command, origin, webview_label)) {
        return FallbackScript{refusal_script(*envelope.error, *reason, sender_origin)};
    }
    return std::nullopt;
}

}  // namespace

std::string message_held_back_text() { return "message was not delivered whole"; }

std::string message_too_large_text(std::size_t limit) {
    return "message is larger than " + std::to_string(limit) + " bytes";
}

Result<Invocation> parse_fallback_message(std::string_view text, std::string_view relay_key) {
    auto parsed = text::parse_json(text);
    if (!parsed) return std::move(parsed).error();
    Json& message = *parsed;
    if (!message.is_object()) return args::invalid_type(message, "struct InvokeMessage");

    Invocation invocation;
    auto command = args::field<std::string>(message, "cmd");
    if (!command) return std::move(command).error();
    invocation.command = std::move(*command);

    auto callback = args::field<std::uint32_t>(message, "callback");
    if (!callback) return std::move(callback).error();
    invocation.callback = *callback;
    auto error = args::field<std::uint32_t>(message, "error");
    if (!error) return std::move(error).error();
    invocation.error = *error;

    auto options = read_options(message, invocation.headers);
    if (!options) return options.error();

    if (relay_key.empty() || message.contains(brand::kInvokeKeyField)) {
        auto invoke_key = args::field<std::string>(message, brand::kInvokeKeyField);
        if (!invoke_key) return std::move(invoke_key).error();
        invocation.invoke_key = std::move(*invoke_key);
    } else {
        invocation.invoke_key = std::string(relay_key);
    }

    auto payload = message.find("payload");
    if (payload == message.end()) return args::missing_field("payload");
    invocation.body = std::move(*payload);
    return invocation;
}

std::string json_error_script(std::string_view reader_message) {
    std::string text = "JSON error: ";
    text += reader_message;
    // Replace rather than fail on bytes that are not UTF-8: the message
    // quotes the page's text.
    return "console.error(" + Json(text).dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

std::string fallback_answer_script(const Response& response, std::uint32_t callback,
                                   std::uint32_t error, std::string_view origin) {
    switch (response.kind) {
        case Response::Kind::ok_json:
            return callback_script(callback, response.json, origin);
        case Response::Kind::ok_bytes:
            return callback_script(callback, Json(response.bytes).dump(), origin);
        case Response::Kind::error:
            break;
    }
    return callback_script(error, response.json, origin);
}

Responder make_fallback_responder(BoundScriptEvaluator evaluate, std::string webview_label,
                                  std::string origin, std::uint32_t callback, std::uint32_t error) {
    return Responder([evaluate = std::move(evaluate), label = std::move(webview_label),
                      origin = std::move(origin), callback, error](Response response) {
        // The page has no one to tell if this fails: its web view is gone.
        (void)evaluate(label, origin, fallback_answer_script(response, callback, error, origin),
                       ScriptDelivery::joined);
    });
}

FallbackOutcome handle_fallback_message(std::string_view text, std::string_view sender_origin,
                                        WebViewState state, std::string_view invoke_key,
                                        std::string_view relay_key, const AccessGate& gate,
                                        std::string_view webview_label, std::size_t limit) {
    if (state == WebViewState::gone) return FallbackIgnored{};
    auto origin = url::parse(sender_origin);
    if (!origin) return FallbackIgnored{};

    if (text.size() > limit) return refuse_too_large(read_head(text), sender_origin, limit);

    if (!gate_admits(gate, *origin, webview_label)) {
        if (auto refused = refuse_other_origin(text, *origin, sender_origin, invoke_key, relay_key,
                                               gate, webview_label))
            return *std::move(refused);
    }
    // A long message is judged by its first bytes, which name the call,
    // against the limit of the call's group.
    if (gate.body_limit && text.size() > kHeadBytes) {
        const Envelope head = read_head(text);
        if (head.command) {
            const std::size_t own = gate.body_limit(*head.command);
            if (own != 0 && text.size() > own) return refuse_too_large(head, sender_origin, own);
        }
    }

    auto invocation = parse_fallback_message(text, relay_key);
    if (!invocation) {
        const std::string& reason = invocation.error().message;
        std::string script = json_error_script(reason);
        if (auto error = refusable(text)) {
            script += ";";
            // Meant for the document that posted it, and named by the origin
            // that document reported (an opaque one matches no document).
            script += refusal_script(*error, reason, sender_origin);
        }
        return FallbackScript{std::move(script)};
    }
    if (!invoke_key_matches(invoke_key, invocation->invoke_key)) return FallbackDropped{};
    invocation->origin = std::move(*origin);
    return std::move(invocation).value();
}

FallbackOutcome handle_held_message(HeldBack why, std::string_view head, std::size_t size,
                                    std::string_view sender_origin, WebViewState state,
                                    std::string_view invoke_key, std::string_view relay_key,
                                    const AccessGate& gate, std::string_view webview_label,
                                    std::size_t limit) {
    if (state == WebViewState::gone) return FallbackIgnored{};
    auto origin = url::parse(sender_origin);
    if (!origin) return FallbackIgnored{};
    if (why == HeldBack::too_large || size > limit)
        return refuse_too_large(read_head(head), sender_origin, limit);
    if (!gate_admits(gate, *origin, webview_label)) {
        if (auto refused = refuse_other_origin(head, *origin, sender_origin, invoke_key, relay_key,
                                               gate, webview_label))
            return *std::move(refused);
    }
    // Only part of the message came: it is never read as the call.
    const Envelope envelope = read_head(head);
    if (!envelope.callback || !envelope.error) return FallbackIgnored{};
    return FallbackScript{refusal_script(*envelope.error, message_held_back_text(), sender_origin)};
}

}  // namespace vireo::bridge
