#pragma once
// Scripts that deliver a value to a page callback through the internals
// object's runCallback.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vireo::bridge {

// Answers longer than this that are objects or arrays are embedded through
// JSON.parse, which engines read much faster than an object literal.
inline constexpr std::size_t kCallbackParseThreshold = 10240;
// A JSON.parse expression this long or longer is not used (engines refuse
// string literals near 2^30).
inline constexpr std::size_t kJsonParseCeiling = (std::size_t{1} << 30) - 2;

// JSON.parse('…') holding `json` with every backslash and apostrophe
// escaped, and line breaks and NUL written as escapes, so that the text
// reads back unchanged whatever it holds.
std::string json_parse_expression(std::string_view json);

// `json` as a script expression of the same value: the text itself, or the
// JSON.parse form when a literal would read differently (an object with a
// "__proto__" member would get a prototype instead of the member).
std::string json_expression(std::string_view json);

// `window.<internals>.runCallback(<id>, <argument>)`; `argument` must be a
// JavaScript expression built from JSON.
std::string run_callback_script(std::uint32_t id, std::string_view argument);

// The callback script for the JSON text `json`: embedded as is, or through
// JSON.parse when it is a long object or array, or when json_expression
// would not take it as is.
std::string callback_script(std::uint32_t id, std::string_view json);

namespace detail {
// callback_script with the two limits given, so that the ceiling can be
// exercised without gigabyte strings.
std::string callback_script(std::uint32_t id, std::string_view json, std::size_t parse_threshold,
                            std::size_t parse_ceiling);
}  // namespace detail

}  // namespace vireo::bridge
