#include "vireo/bridge/callback_script.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vireo/brand.hpp"

namespace vireo::bridge {

namespace {

constexpr std::string_view kParseOpen = "JSON.parse('";
constexpr std::string_view kParseClose = "')";

// What a character of the JSON text becomes inside the apostrophe-quoted
// literal: backslash and apostrophe would end or bend the literal, and a line
// break (LF, CR, U+2028, U+2029) is not allowed in it at all (JSON puts line
// breaks between tokens). NUL is written as an escape so that the script text
// never holds one. Empty: the byte is copied as it is.
std::string_view escape_at(std::string_view json, std::size_t i) {
    switch (json[i]) {
        case '\\':
            return "\\\\";
        case '\'':
            return "\\'";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\0':
            return "\\x00";
        case '\xE2':
            if (i + 2 < json.size() && json[i + 1] == '\x80') {
                if (json[i + 2] == '\xA8') return "\\u2028";
                if (json[i + 2] == '\xA9') return "\\u2029";
            }
            return {};
        default:
            return {};
    }
}

// Bytes the source text takes for an escaped character (U+2028 and U+2029
// are three bytes of UTF-8).
std::size_t escaped_width(std::string_view escape) { return escape.size() == 6 ? 3 : 1; }

std::size_t json_parse_expression_size(std::string_view json) {
    std::size_t size = kParseOpen.size() + json.size() + kParseClose.size();
    for (std::size_t i = 0; i < json.size(); ++i) {
        const std::string_view escape = escape_at(json, i);
        if (escape.empty()) continue;
        size += escape.size() - escaped_width(escape);
        i += escaped_width(escape) - 1;
    }
    return size;
}

// Copies the runs between escaped characters whole: answers that take this
// path are long.
void append_json_parse_expression(std::string& out, std::string_view json) {
    out += kParseOpen;
    std::size_t run = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const std::string_view escape = escape_at(json, i);
        if (escape.empty()) continue;
        out.append(json, run, i - run);
        out += escape;
        i += escaped_width(escape) - 1;
        run = i + 1;
    }
    out.append(json, run);
    out += kParseClose;
}

// An object literal treats a member named "__proto__" as the prototype, not
// as data. The name may be spelt with \u escapes, so any escape in an object
// or array counts too; such texts go through JSON.parse, which keeps the
// member as data.
bool literal_would_change(std::string_view json) {
    if (json.empty() || (json.front() != '{' && json.front() != '[')) return false;
    return json.find("__proto__") != std::string_view::npos ||
           json.find("\\u") != std::string_view::npos;
}

void append_run_callback_open(std::string& out, std::uint32_t id) {
    out += "window.";
    out += brand::kInternals;
    out += ".runCallback(";
    out += std::to_string(id);
    out += ", ";
}

void append_origin_close(std::string& out, std::string_view origin) {
    out += ", ";
    out += origin_json(origin);
    out += ')';
}

constexpr std::size_t kRunCallbackOverhead = 64;

}  // namespace

std::string json_parse_expression(std::string_view json) {
    std::string out;
    out.reserve(json_parse_expression_size(json));
    append_json_parse_expression(out, json);
    return out;
}

std::string json_expression(std::string_view json) {
    if (!literal_would_change(json)) return std::string(json);
    return json_parse_expression(json);
}

std::string origin_json(std::string_view origin) {
    // Serialised origins are ASCII; anything else is replaced rather than
    // failing, and then matches no document.
    return nlohmann::json(std::string(origin))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string run_callback_script(std::uint32_t id, std::string_view argument,
                                std::string_view origin) {
    std::string out;
    out.reserve(argument.size() + origin.size() + kRunCallbackOverhead);
    append_run_callback_open(out, id);
    out += argument;
    append_origin_close(out, origin);
    return out;
}

std::string callback_script(std::uint32_t id, std::string_view json, std::string_view origin) {
    return detail::callback_script(id, json, origin, kCallbackParseThreshold, kJsonParseCeiling);
}

namespace detail {

std::string callback_script(std::uint32_t id, std::string_view json, std::string_view origin,
                            std::size_t parse_threshold, std::size_t parse_ceiling) {
    const bool long_object =
        json.size() > parse_threshold && (json.front() == '{' || json.front() == '[');
    if (long_object || literal_would_change(json)) {
        std::size_t expression = json_parse_expression_size(json);
        if (expression < parse_ceiling) {
            // Built in one piece: answers here can be megabytes.
            std::string out;
            out.reserve(expression + origin.size() + kRunCallbackOverhead);
            append_run_callback_open(out, id);
            append_json_parse_expression(out, json);
            append_origin_close(out, origin);
            return out;
        }
    }
    return run_callback_script(id, json, origin);
}

}  // namespace detail
}  // namespace vireo::bridge
