#include "vireo/access/label_pattern.hpp"

#include <fnmatch.h>

#include <string>

namespace vireo::access {

bool label_matches(std::string_view pattern, std::string_view label) {
    // fnmatch reads NUL-terminated strings; an embedded NUL would silently cut
    // the text short and could turn a mismatch into a match.
    if (pattern.find('\0') != std::string_view::npos ||
        label.find('\0') != std::string_view::npos) {
        return false;
    }
    // No flags: no case folding, no special treatment of "/" or of a leading
    // ".", so the pattern is matched against the label as plain text.
    return fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace vireo::access
