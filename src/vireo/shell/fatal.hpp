#pragma once
// Fatal start-up failures: one report on standard error naming the failing
// thread, then status 101.

#include <string_view>

namespace vireo::shell {

inline constexpr int kFatalStatus = 101;

// Writes the fatal-failure report for the calling thread.
void report_fatal(std::string_view text);

// Writes a line to standard error, unbuffered and in one write.
void write_stderr_line(std::string_view text);

}  // namespace vireo::shell
