#pragma once
// Fatal start-up failures: one report on standard error naming the failing
// thread, then status 101.

#include <string_view>

#include "vireo/base/stderr_line.hpp"

namespace vireo::shell {

inline constexpr int kFatalStatus = 101;

// Writes the fatal-failure report for the calling thread.
void report_fatal(std::string_view text);

using vireo::write_stderr_line;

}  // namespace vireo::shell
