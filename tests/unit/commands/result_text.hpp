#pragma once
// A result as one text for table tests: the value, or the failure in <>.

#include <string>

#include "vireo/base/result.hpp"

namespace vireo::test_support {

inline std::string answer(const Result<std::string>& result) {
    return result ? *result : "<" + result.error().message + ">";
}

}  // namespace vireo::test_support
