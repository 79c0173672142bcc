#pragma once
// The invoke key of a run, as the transports check it: compared once, right
// after a call's headers, in time that says nothing about the guess; a call
// with the wrong key is dropped unanswered and reported in one line per burst.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vireo::bridge {

// Whether the invoke key `given` is `expected`, in time that depends only on
// their lengths: every byte of the expected key is looked at whatever the
// bytes before it were, so the time taken says nothing about how much of a
// guess was right.
inline bool invoke_key_matches(std::string_view expected, std::string_view given) {
    unsigned diff = expected.size() == given.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto e = static_cast<unsigned char>(expected[i]);
        const auto g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
        diff |= static_cast<unsigned>(e ^ g);
    }
    return diff == 0;
}

// Receives one diagnostic line, without its line end.
using DiagnosticSink = std::function<void(std::string_view line)>;

// The line written when an invocation carries the wrong invoke key. It names
// neither key.
inline constexpr std::string_view kInvokeKeyMismatchLine =
    "invoke key mismatch: an invocation was dropped without an answer";

// Reports invocations dropped for a wrong invoke key, one line per burst
// rather than one per invocation: the first drop is reported at once; drops
// within a second of the last line are counted, and the next drop a second
// or more after it writes one line with that count (itself included).
// Usable from any thread.
class InvokeKeyMismatchLog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // `sink` empty: standard error.
    explicit InvokeKeyMismatchLog(DiagnosticSink sink = {},
                                  Clock clock = &std::chrono::steady_clock::now);
    void dropped();

    static constexpr std::chrono::seconds kInterval{1};
    // The line for `count` drops: kInvokeKeyMismatchLine for one.
    static std::string line(std::uint64_t count);

private:
    DiagnosticSink sink_;
    Clock clock_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_line_;
    std::uint64_t pending_ = 0;
};

}  // namespace vireo::bridge
