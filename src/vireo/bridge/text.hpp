#pragma once
// Small text rules shared by the transports and the channel code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vireo/base/result.hpp"

namespace vireo::bridge::text {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Tab or a printable ASCII byte (32 to 126) throughout: the bytes a header
// value may hold to be read as text.
bool is_visible_ascii(std::string_view value);

// A decimal unsigned 32-bit number: digits with an optional leading "+",
// nothing else, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view value);

// Percent-decodes (a "%" not followed by two hex digits stays as it is) and
// reads the bytes as UTF-8, each ill-formed sequence becoming U+FFFD.
std::string percent_decode_lossy(std::string_view input);

// Replaces each maximal ill-formed UTF-8 subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// An HTTP field name: one or more token characters.
bool is_http_header_name(std::string_view name);
// An HTTP field value: no control byte except tab (bytes from 128 on are
// allowed as opaque data).
bool is_http_header_value(std::string_view value);

// The message of a JSON parse failure, without the library's bracketed
// exception id.
std::string json_reader_message(const char* what);

// Arrays and objects may nest this deep in a page's JSON; deeper text is
// refused before it is parsed, so that no later copy or dump of the value
// can run out of stack.
inline constexpr std::size_t kJsonDepthLimit = 128;

// Whether `text` is exactly one JSON text, so that a script can embed it as a
// literal. The answer is nlohmann::json::accept's, except that a NUL byte
// anywhere makes the text invalid (the reader takes NUL for the end of its
// input and accepts "1\0garbage"). Fast enough for every channel message: a
// SIMD validator decides, and only a number it cannot represent is left to
// the reader.
bool is_json_text(std::string_view text);

// Parses JSON text from the page; the error is the reader's message.
Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace vireo::bridge::text
