#pragma once
// What the access tests share.

#include <gtest/gtest.h>

#include <string_view>

#include "vireo/url/url.hpp"

namespace vireo::access::test_support {

// A URL the test knows to be valid; a parse failure fails the test.
inline url::Url must_parse(std::string_view text) {
    auto parsed = url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(url::Url{});
}

}  // namespace vireo::access::test_support
