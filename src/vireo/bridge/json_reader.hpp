#pragma once
// The reading of JSON text that comes from a page: the one parse every
// transport and the channel code use, its depth limit, the check that a text
// is JSON, and the reader's failure message.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vireo/base/result.hpp"

namespace vireo::bridge::text {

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
