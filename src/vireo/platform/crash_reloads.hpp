#pragma once
// How often a web view whose web process ended abnormally is reloaded. A page
// that brings its process down every time it loads would otherwise be
// reloaded for ever: only a few reloads are allowed within a span of time,
// and once that is spent the web view stays empty.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace vireo::platform {

class CrashReloads {
public:
    static constexpr std::size_t kDefaultLimit = 3;
    static constexpr std::int64_t kDefaultSpanUs = 60'000'000;

    explicit CrashReloads(std::size_t limit = kDefaultLimit, std::int64_t span_us = kDefaultSpanUs)
        : limit_(limit), span_us_(span_us) {}

    // Whether a crash at `now_us` (a monotonic clock) may be answered with a
    // reload; a granted reload is counted.
    bool allow(std::int64_t now_us) {
        while (!granted_.empty() && now_us - granted_.front() >= span_us_) granted_.pop_front();
        if (granted_.size() >= limit_) return false;
        granted_.push_back(now_us);
        return true;
    }

private:
    std::size_t limit_;
    std::int64_t span_us_;
    std::deque<std::int64_t> granted_;
};

}  // namespace vireo::platform
