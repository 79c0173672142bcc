#pragma once
// Shell-style wildcard patterns for window and web view labels.

#include <string_view>

namespace vireo::access {

// True when `pattern` matches the whole of `label`: "*" stands for any run of
// characters, "?" for one, "[...]" for a character class, and a backslash
// quotes the next character. Matching is case-sensitive, and "/" and a
// leading "." are ordinary characters. A pattern or label that holds a NUL
// byte matches nothing.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace vireo::access
