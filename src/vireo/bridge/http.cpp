/*
 * Finds a header by name with a linear scan; when a name repeats, the earliest entry wins.
 */
#include "vireo/bridge/http.hpp"

#include "vireo/bridge/text.hpp"

namespace vireo::bridge {

const std::string* Headers::find(std::string_view name) const {
    for (const auto& [key, value] : entries_) {
        // Points into the vector, so a later add() can invalidate it.
        if (text::equals_ignoring_ascii_case(key, name)) return &value;
    }
    return nullptr;
}

const std::string* HttpAnswer::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (text::equals_ignoring_ascii_case(key, name)) return &value;
    }
    return nullptr;
}

}  // namespace vireo::bridge
