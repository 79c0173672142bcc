/*
 * Checks and converts short pieces of text byte by byte, without consulting the locale. The
 * functions keep no state and report bad input through their result: false, an empty optional, or
 * replacement characters in decoded text. An empty string passes both value checks but is refused
 * as a header name and as a number.
 */
#include "vireo/bridge/text.hpp"

#include <charconv>
#include <cstring>

#include "vireo/base/utf8.hpp"

namespace vireo::bridge::text {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_token_char(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // strchr also matches the terminating zero of its list, so a zero byte has to be excluded
    // first.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool is_visible_ascii(std::string_view value) {
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 32 || byte > 126)) return false;
    }
    return true;
}

std::optional<std::uint32_t> parse_u32(std::string_view value) {
    // from_chars does not accept a leading "+", so it is removed here. A lone "+" leaves nothing
    // and is refused below.
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Digits alone can still be too large: 4294967295 parses, while 4294967296 gives a range error
    // and no value.
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return number;
}

std::string percent_decode_lossy(std::string_view input) {
    std::string bytes;
    bytes.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must lie inside the input: "%41" becomes the byte 4 * 16 + 1 = 65, "A",
        // while "%4" is copied unchanged.
        if (input[i] == '%' && i + 2 < input.size()) {
            int high = hex_value(input[i + 1]);
            int low = hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(input[i]);
    }
    // UTF-8 is read only after all escapes are decoded, because one character may span several:
    // "%C3%A9" is a single "é".
    return utf8_lossy(bytes);
}

std::string utf8_lossy(std::string_view bytes) { return utf8::lossy(bytes); }

bool is_http_header_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!is_token_char(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool is_http_header_value(std::string_view value) {
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 32 && byte != '\t') || byte == 127) return false;
    }
    return true;
}

}  // namespace vireo::bridge::text
