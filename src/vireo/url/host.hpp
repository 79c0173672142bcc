#pragma once
// Host parsing for the URL parser: domains (through IDNA), IPv4 in every
// numeric form, IPv6, and the opaque hosts of non-special schemes. Internal
// to vireo_url; exposed for the tests and the fuzz target.

#include <cstdint>
#include <string>
#include <string_view>

#include "vireo/url/url.hpp"

namespace vireo::url::detail {

// Parses `input` (valid UTF-8, tabs and newlines already removed) and
// appends the serialised host to `out`. `opaque` selects the rules of
// non-special schemes. Returns HostKind::none on failure, leaving `out`
// with unspecified extra content.
HostKind parse_host(std::string_view input, bool opaque, std::string& out);

// Domain to ASCII with beStrict false: UTS #46 ToASCII with CheckBidi,
// CheckJoiners and nontransitional processing, no STD3 rules, no DNS length
// checks. Appends the result to `out`; false on failure (including an empty
// result).
bool domain_to_ascii(std::string_view domain, std::string& out);

// Appends `in` to `out`, replacing every ill-formed UTF-8 sequence with
// U+FFFD the way browsers decode bytes. Returns false when `in` was already
// valid (nothing appended), true when a repaired copy was appended.
bool repair_utf8(std::string_view in, std::string& out);

// Percent-encode sets, as 256-entry byte tables.
enum class EncodeSet : std::uint8_t { c0_control, fragment, query, special_query, path, userinfo };

bool in_encode_set(EncodeSet set, unsigned char c);

// Appends `c`, percent-encoded when it is in `set`.
void append_encoded(std::string& out, unsigned char c, EncodeSet set);

// Appends `in`, with every byte in `set` percent-encoded.
void append_encoded(std::string& out, std::string_view in, EncodeSet set);

}  // namespace vireo::url::detail
