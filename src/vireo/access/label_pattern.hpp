#pragma once
// Shell-style wildcard patterns for window and web view labels, and for the
// URLs of remote pages.

#include <string_view>

namespace vireo::access {

// True when `pattern` matches the whole of `label`: "*" stands for any run of
// characters, "?" for one, "[...]" for a character class, and a backslash
// quotes the next character. Matching is case-sensitive, and "/" and a
// leading "." are ordinary characters. A pattern or label that holds a NUL
// byte matches nothing.
bool label_matches(std::string_view pattern, std::string_view label);

// The same patterns over a page's URL, matched part by part: the scheme and
// authority (up to the first "/", "?" or "#" after "://") against the
// pattern's, then the rest against the rest. A "*" of the authority therefore
// never reaches into the path: "https://*.example.com/*" does not admit
// "https://evil.test/.example.com/". A pattern or URL without "://" is matched
// whole, with "*" stopping at "/".
bool url_pattern_matches(std::string_view pattern, std::string_view url);

}  // namespace vireo::access
