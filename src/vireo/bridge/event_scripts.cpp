/*
 * Builds the JavaScript text that records a listener in a page or hands it one event. Event names
 * are pasted between apostrophes unescaped, which holds only because EventName admits no
 * apostrophe, backslash or line end; listener targets go through script_json instead. A payload
 * arrives already serialised by script_json, so emit_script only chooses how to embed it.
 */
#include "vireo/bridge/event_scripts.hpp"

#include <algorithm>

#include "vireo/bridge/callback_script.hpp"

namespace vireo::bridge {
namespace {

// U+2028 and U+2029 in UTF-8. In JSON text they can only stand inside a
// string, where the escape means the same.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";

void escape_line_separators(std::string& text) {
    // 0xE2 leads both separators, so text without it is left uncopied. Other characters share that
    // byte, such as the euro sign (E2 82 AC), and stay in the run still to be copied.
    std::size_t at = text.find('\xE2');
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t copied = 0;
    for (; at != std::string::npos; at = text.find('\xE2', at + 1)) {
        std::string_view rest = std::string_view(text).substr(at);
        const char* escape = nullptr;
        if (rest.starts_with(kLineSeparator)) escape = "\\u2028";
        if (rest.starts_with(kParagraphSeparator)) escape = "\\u2029";
        if (escape == nullptr) continue;
        out.append(text, copied, at - copied);
        out += escape;
        // Both separators are three bytes long. For `a`, U+2028, `b`, at is 1 and copied becomes
        // 4, so the append after the loop adds `b`.
        copied = at + kLineSeparator.size();
    }
    out.append(text, copied);
    text = std::move(out);
}

template <class BasicJson>
std::string dump_for_script(const BasicJson& value) {
    // Without the replace handler, dump would throw on malformed UTF-8.
    std::string text = value.dump(-1, ' ', false, BasicJson::error_handler_t::replace);
    escape_line_separators(text);
    return text;
}

bool reads_better_through_parse(std::string_view json) {
    if (json.find("\"__proto__\"") != std::string_view::npos) return true;
    // The size test comes first, so front() is never called on empty text.
    return json.size() > kCallbackParseThreshold && (json.front() == '{' || json.front() == '[');
}

// Each backslash or apostrophe costs one more byte inside the quoted literal: `{"a":"it's"}` has
// 12 bytes, so the result is 12 + 1 + 14 = 27.
std::size_t parse_expression_size(std::string_view json) {
    auto escapes = static_cast<std::size_t>(
        std::count_if(json.begin(), json.end(), [](char c) { return c == '\\' || c == '\''; }));
    return json.size() + escapes + std::string_view("JSON.parse('')").size();
}

void append_ids(std::string& out, std::span<const std::uint32_t> ids) {
    out += '[';
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(ids[i]);
    }
    out += ']';
}

}  // namespace

std::string script_json(const nlohmann::json& value) { return dump_for_script(value); }
std::string script_json(const nlohmann::ordered_json& value) { return dump_for_script(value); }

std::string listen_script(const EventName& event, std::uint32_t id, const EventTarget& target,
                          std::uint32_t handler) {
    // The registry objects have no prototype, so an event named `toString` is not mistaken for an
    // inherited member by the undefined test. Entries are configurable, so defining the same id
    // again replaces the entry instead of throwing.
    const std::string registry = "window['" + std::string(kListenerRegistryGlobal) + "']";
    const std::string quoted_event = "'" + event.text() + "'";
    std::string out = "(function () { if (";
    out += registry;
    out += " === undefined) Object.defineProperty(window, '";
    out += kListenerRegistryGlobal;
    out += "', {value: Object.create(null)}); const listeners = ";
    out += registry;
    out += "; if (listeners[";
    out += quoted_event;
    out += "] === undefined) Object.defineProperty(listeners, ";
    out += quoted_event;
    out += ", {value: Object.create(null)}); Object.defineProperty(listeners[";
    out += quoted_event;
    out += "], '";
    out += std::to_string(id);
    out += "', {value: {target: ";
    out += script_json(target_json(target));
    out += ", handlerId: ";
    out += std::to_string(handler);
    out += "}, configurable: true}) })()";
    return out;
}

std::string emit_script(const EventName& event, const EventPayload& payload,
                        std::span<const std::uint32_t> ids, std::string_view origin) {
    const std::string& json = payload.json();
    const bool through_parse =
        reads_better_through_parse(json) && parse_expression_size(json) < kJsonParseCeiling;

    std::string out;
    // Eleven bytes per id hold the ten digits of the largest 32-bit value and a comma.
    out.reserve(json.size() + ids.size() * 11 + event.text().size() + origin.size() + 128);
    out += "(function () { const fn = window['";
    out += kEventDispatchGlobal;
    out += "']; fn && fn({event: '";
    out += event.text();
    out += "', payload: ";
    if (through_parse) {
        out += json_parse_expression(json);
    } else {
        out += json;
    }
    out += "}, ";
    append_ids(out, ids);
    out += ", ";
    out += origin_json(origin);
    out += ") })()";
    return out;
}

}  // namespace vireo::bridge
