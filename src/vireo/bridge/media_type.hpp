#pragma once
// Media types ("application/json; charset=utf-8") read the way browsers read
// a Content-Type value.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vireo::bridge {

struct MediaType {
    std::string type;     // lower case
    std::string subtype;  // lower case
    // Names in lower case, values as given, first occurrence of a name only.
    std::vector<std::pair<std::string, std::string>> parameters;

    std::string essence() const { return type + "/" + subtype; }
    // True for the bare type `essence` (compared ignoring case) without any
    // parameter.
    bool is(std::string_view essence) const;
    // "type/subtype; name=value": a value that is empty or holds more than
    // token characters is quoted.
    std::string to_string() const;
};

// Nothing when `input` does not parse as a media type.
std::optional<MediaType> parse_media_type(std::string_view input);

}  // namespace vireo::bridge
