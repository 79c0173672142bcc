/*
 * Writes the failure texts for command arguments. A decoder that rejects a value calls
 * `invalid_type` or `invalid_value`, which describe it through `unexpected`; the error then
 * travels up unchanged through enclosing decoders. `get` finally wraps that inner text once with
 * `failure_text`, adding the key and the command. The functions keep no state.
 */
#include "vireo/bridge/args.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vireo::bridge::args {
namespace {

void append_escaped_code(std::string& out, unsigned code) {
    std::array<char, 16> buffer{};
    int length = std::snprintf(buffer.data(), buffer.size(), "\\u{%x}", code);
    out.append(buffer.data(), static_cast<std::size_t>(length));
}

// The string in double quotes, with backslash escapes for quotes,
// backslashes and control characters (C0, DEL and C1).
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Plain char may be signed, in which case the comparisons with 0x7F and 0xC2 below would
        // go wrong for bytes above 0x7F.
        auto byte = static_cast<unsigned char>(s[i]);
        // Each `continue` moves on to the loop's next byte, so only bytes without a short escape
        // reach the range checks below.
        switch (byte) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            append_escaped_code(out, byte);
        } else if (byte == 0xC2 && i + 1 < s.size() &&
                   static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            append_escaped_code(out, static_cast<unsigned char>(s[i + 1]));
            ++i;
        } else {
            out += s[i];
        }
    }
    out += '"';
    return out;
}

// The shortest decimal form that reads back to the same double.
std::string shortest(double value) {
    std::array<char, 32> buffer{};
    // No form of a double needs more than 24 characters here. The output has no terminator, hence
    // the string built from the end pointer, and whole numbers carry no fraction: 1.0 gives "1".
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc()) return "?";
    return std::string(buffer.data(), end);
}

}  // namespace

std::string unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        // Unsigned and signed integers are read through their own types, so values above the
        // signed 64-bit maximum print correctly.
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + shortest(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + debug_quoted(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            break;
    }
    return "unit value";
}

Error invalid_type(const Json& value, std::string_view expected) {
    return make_error("invalid type: " + unexpected(value) + ", expected " + std::string(expected));
}

Error invalid_value(const Json& value, std::string_view expected) {
    return make_error("invalid value: " + unexpected(value) + ", expected " +
                      std::string(expected));
}

Result<double> finite(double number) {
    if (std::isfinite(number)) return number;
    // Infinity, for example, gives "invalid value: floating point `inf`, expected a finite f64".
    return invalid_value(Json(number), "a finite f64");
}

Error missing_field(std::string_view key) {
    return make_error("missing field `" + std::string(key) + "`");
}

// The key comes first here, but the two functions below take the command first. All are string
// views, so swapped arguments still compile. For key `size` of command `resize`, a missing member
// reads "invalid args `size` for command `resize`: missing field `width`".
std::string failure_text(std::string_view key, std::string_view command, std::string_view inner) {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command;
    out += "`: ";
    out += inner;
    return out;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

}  // namespace vireo::bridge::args
