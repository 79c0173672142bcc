/*
 * Reads a media type from text into lower-case type and subtype plus a parameter list, and writes
 * it back. The two halves of the reading differ in strictness: a bad type or subtype rejects the
 * whole text, while a bad parameter is skipped and the rest still counts. parse_media_type walks
 * one position through the trimmed input, and the quoted-string helper moves that same position
 * on. to_string quotes and escapes what that helper would unescape.
 */
#include "vireo/bridge/media_type.hpp"

#include <algorithm>

#include "vireo/bridge/text.hpp"

namespace vireo::bridge {
namespace {

bool is_http_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// HTTP defines a header name as a token, so the same check serves for types, subtypes, parameter
// names and unquoted values.
bool is_token(std::string_view s) { return text::is_http_header_name(s); }

// Tab, space to "~", and the bytes from 0x80 on.
bool is_quoted_string_token(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        // Where char is signed, bytes from 0x80 on are negative and would fail the range test
        // without this cast.
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
    });
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && is_http_whitespace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_http_whitespace(s.front())) s.remove_prefix(1);
    return trim_end(s);
}

// Only ASCII letters change, whatever the locale; other bytes pass through.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Reads a quoted string starting at the opening quote at `pos` and returns
// its value; `pos` ends after the closing quote (or at the end).
std::string collect_quoted(std::string_view input, std::size_t& pos) {
    std::string value;
    ++pos;
    while (pos < input.size()) {
        char c = input[pos];
        if (c == '"') {
            ++pos;
            break;
        }
        // A backslash stands for the character after it, so "a\"b" reads as a"b and the inner
        // quote does not end the string.
        if (c == '\\') {
            ++pos;
            if (pos >= input.size()) {
                // A backslash that ends the input has nothing to escape and is kept as itself.
                value.push_back('\\');
                break;
            }
            value.push_back(input[pos]);
            ++pos;
            continue;
        }
        value.push_back(c);
        ++pos;
    }
    return value;
}

}  // namespace

bool MediaType::is(std::string_view essence_text) const {
    return parameters.empty() && text::equals_ignoring_ascii_case(essence(), essence_text);
}

std::string MediaType::to_string() const {
    std::string out = essence();
    for (const auto& [name, value] : parameters) {
        out += "; ";
        out += name;
        out += '=';
        // An empty value needs the quotes, because the parser drops a parameter written as a= but
        // keeps a="".
        if (!value.empty() && is_token(value)) {
            out += value;
        } else {
            out += '"';
            for (char c : value) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            out += '"';
        }
    }
    return out;
}

std::optional<MediaType> parse_media_type(std::string_view raw) {
    std::string_view input = trim(raw);
    std::size_t slash = input.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view type = input.substr(0, slash);
    if (type.empty() || !is_token(type)) return std::nullopt;

    std::size_t pos = slash + 1;
    std::size_t semicolon = input.find(';', pos);
    // Only the end is trimmed: "text/html ;a=1" is accepted, while "text/ html" keeps its space
    // and fails the token check.
    std::string_view subtype = trim_end(
        input.substr(pos, semicolon == std::string_view::npos ? input.npos : semicolon - pos));
    if (subtype.empty() || !is_token(subtype)) return std::nullopt;

    MediaType result{lower(type), lower(subtype), {}};
    pos = semicolon == std::string_view::npos ? input.size() : semicolon;

    // Each pass starts with pos on a ";". For text/html; A="x;y"z; a=2 the first pass stores a
    // with x;y and skips the z, and the second finds a already known and drops the 2.
    while (pos < input.size()) {
        ++pos;  // the ";"
        while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
        std::size_t name_end = pos;
        while (name_end < input.size() && input[name_end] != ';' && input[name_end] != '=')
            ++name_end;
        std::string name = lower(input.substr(pos, name_end - pos));
        pos = name_end;
        // A name that reaches the end without "=" is dropped, and one cut off by ";" leaves pos
        // there for the next pass.
        if (pos >= input.size()) break;
        if (input[pos] == ';') continue;
        ++pos;  // the "="

        std::string value;
        if (pos < input.size() && input[pos] == '"') {
            value = collect_quoted(input, pos);
            while (pos < input.size() && input[pos] != ';') ++pos;
        } else {
            std::size_t value_end = input.find(';', pos);
            if (value_end == std::string_view::npos) value_end = input.size();
            value = std::string(trim_end(input.substr(pos, value_end - pos)));
            pos = value_end;
            if (value.empty()) continue;
        }

        // Names are already in lower case, so A and a count as the same parameter.
        bool known = std::any_of(result.parameters.begin(), result.parameters.end(),
                                 [&](const auto& p) { return p.first == name; });
        if (!name.empty() && is_token(name) && is_quoted_string_token(value) && !known) {
            result.parameters.emplace_back(std::move(name), std::move(value));
        }
    }
    return result;
}

}  // namespace vireo::bridge
