/*
 * Counts drops under a mutex; a held-back count waits in pending_ for a later drop, as no timer
 * flushes it.
 */
#include "vireo/bridge/invoke_key.hpp"

#include <utility>

#include "vireo/base/stderr_line.hpp"

namespace vireo::bridge {

InvokeKeyMismatchLog::InvokeKeyMismatchLog(DiagnosticSink sink, Clock clock)
    : sink_(std::move(sink)), clock_(std::move(clock)) {}

std::string InvokeKeyMismatchLog::line(std::uint64_t count) {
    if (count == 1) return std::string(kInvokeKeyMismatchLine);
    return "invoke key mismatch: " + std::to_string(count) +
           " invocations were dropped without an answer";
}

void InvokeKeyMismatchLog::dropped() {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        ++pending_;
        const auto now = clock_();
        // Drops at 0, 0.3 and 1.2 s: the first reports 1, the second waits, the third reports 2.
        if (last_line_ && now - *last_line_ < kInterval) return;
        last_line_ = now;
        text = line(std::exchange(pending_, 0));
    }
    // Runs unlocked, so a slow sink does not hold up other threads' counting.
    if (sink_) {
        sink_(text);
    } else {
        write_stderr_line(text);
    }
}

}  // namespace vireo::bridge
