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

// The JSON string of `origin` (as page_origin writes it): the last argument
// of every page function that takes a delivery. The page drops a delivery
// whose origin is not the one its document had when it started (a sandboxed
// document served from the same address has the opaque origin, which no
// delivery names), so a script that reaches another document than the one
// it was judged for delivers nothing.
std::string origin_json(std::string_view origin);

// `window.<internals>.runCallback(<id>, <argument>, <origin>)`; `argument`
// must be a JavaScript expression built from JSON, `origin` is written as
// origin_json does.
std::string run_callback_script(std::uint32_t id, std::string_view argument,
                                std::string_view origin);

// The callback script for the JSON text `json`, for the page of `origin`:
// embedded as is, or through JSON.parse when it is a long object or array,
// or when json_expression would not take it as is.
std::string callback_script(std::uint32_t id, std::string_view json, std::string_view origin);

namespace detail {
// callback_script with the two limits given, so that the ceiling can be
// exercised without gigabyte strings.
std::string callback_script(std::uint32_t id, std::string_view json, std::string_view origin,
                            std::size_t parse_threshold, std::size_t parse_ceiling);
}  // namespace detail

}  // namespace vireo::bridge
