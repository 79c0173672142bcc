#include "vireo/access/label_pattern.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <string>

namespace vireo::access {

namespace {

bool matches(std::string_view pattern, std::string_view text, int flags) {
    // fnmatch reads NUL-terminated strings; an embedded NUL would silently cut
    // the text short and could turn a mismatch into a match.
    if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
        return false;
    }
    return fnmatch(std::string(pattern).c_str(), std::string(text).c_str(), flags) == 0;
}

// Where the scheme and authority of `url` end, or npos without "://".
std::size_t authority_end(std::string_view url) {
    const auto start = url.find("://");
    if (start == std::string_view::npos) return start;
    return std::min(url.find_first_of("/?#", start + 3), url.size());
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
    // No flags: no case folding, no special treatment of "/" or of a leading
    // ".", so the pattern is matched against the label as plain text.
    return matches(pattern, label, 0);
}

bool url_pattern_matches(std::string_view pattern, std::string_view url) {
    const auto pattern_split = authority_end(pattern);
    const auto url_split = authority_end(url);
    if (pattern_split == std::string_view::npos || url_split == std::string_view::npos) {
        return matches(pattern, url, FNM_PATHNAME);
    }
    return matches(pattern.substr(0, pattern_split), url.substr(0, url_split), 0) &&
           matches(pattern.substr(pattern_split), url.substr(url_split), 0);
}

}  // namespace vireo::access
