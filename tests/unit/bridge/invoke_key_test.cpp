/*
 * Checks the two halves of handling a wrong invoke key: the comparison that decides whether a key
 * is right, and the log that reports dropped calls. The log takes its output and its clock as
 * callables, so the test collects lines in a vector and moves time by hand without sleeping.
 */
#include "vireo/bridge/invoke_key.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vireo::bridge {
namespace {

TEST(InvokeKey, MatchesOnlyTheSameBytes) {
    EXPECT_TRUE(invoke_key_matches("abcdefghij0123456789", "abcdefghij0123456789"));
    EXPECT_FALSE(invoke_key_matches("abcdefghij0123456789", "abcdefghij012345678"));
    EXPECT_FALSE(invoke_key_matches("abcdefghij0123456789", "abcdefghij0123456789a"));
    EXPECT_FALSE(invoke_key_matches("abcdefghij0123456789", "Abcdefghij0123456789"));
    EXPECT_FALSE(invoke_key_matches("abcdefghij0123456789", "abcdefghij012345678\x80"));
    EXPECT_FALSE(invoke_key_matches("abcdefghij0123456789", ""));
    // The explicit length keeps the trailing NUL in the view, so four bytes are compared with
    // three; a comparison that stopped at the NUL would call them equal.
    EXPECT_FALSE(invoke_key_matches("abc", std::string_view("abc\0", 4)));
}

TEST(InvokeKeyMismatchLog, OneLinePerBurstWithACount) {
    using namespace std::chrono_literals;
    std::vector<std::string> lines;
    auto now = std::chrono::steady_clock::time_point{} + 100s;
    InvokeKeyMismatchLog log([&lines](std::string_view line) { lines.emplace_back(line); },
                             [&now] { return now; });

    log.dropped();
    ASSERT_EQ(lines, std::vector<std::string>{std::string(kInvokeKeyMismatchLine)});
    for (int i = 0; i < 500; ++i) {
        now += 1ms;
        log.dropped();
    }
    EXPECT_EQ(lines.size(), 1u) << "within a second of the first line";
    now += 600ms;  // 1.1 s after the first line
    log.dropped();
    ASSERT_EQ(lines.size(), 2u);
    // 501 is the 500 drops that wrote nothing plus the one that writes this line.
    EXPECT_EQ(lines[1], "invoke key mismatch: 501 invocations were dropped without an answer");

    // A lone drop after a quiet spell is one line of its own again.
    now += 10s;
    log.dropped();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], kInvokeKeyMismatchLine);
}

}  // namespace
}  // namespace vireo::bridge
