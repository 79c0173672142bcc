#pragma once
// Small text rules shared by the transports and the channel code: ASCII,
// numbers, percent-encoding, UTF-8 and HTTP fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace vireo::bridge::text
