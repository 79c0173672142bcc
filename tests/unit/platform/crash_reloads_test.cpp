/*
 * Feeds a series of crash times to CrashReloads and compares which ones are granted a reload. Each
 * table case starts a fresh object, because every answer depends on the reloads granted before it.
 */
#include "vireo/platform/crash_reloads.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vireo::platform::CrashReloads;

struct Case {
    const char* name;
    std::vector<std::int64_t> crashes;  // seconds
    std::vector<bool> reloaded;
};

class CrashReloadsTable : public testing::TestWithParam<Case> {};

TEST_P(CrashReloadsTable, GrantsAtMostThreeReloadsInAnySixtySeconds) {
    const Case& c = GetParam();
    CrashReloads reloads;
    std::vector<bool> got;
    // The table is in seconds and allow takes microseconds, so 60 goes in as 60'000'000.
    for (auto seconds : c.crashes) got.push_back(reloads.allow(seconds * 1'000'000));
    EXPECT_EQ(got, c.reloaded);
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReloadsTable,
    testing::Values(
        Case{"one", {0}, {true}},
        Case{"a_loop", {0, 1, 2, 3, 4, 5}, {true, true, true, false, false, false}},
        // The span slides: the first reload stops counting 60 s after it.
        Case{"spread_out", {0, 1, 2, 59, 60, 61, 62}, {true, true, true, false, true, true, true}},
        Case{"refused_crashes_do_not_count",
             {0, 0, 0, 30, 30, 60},
             {true, true, true, false, false, true}},
        Case{"an_hour_apart", {0, 3600, 7200, 10800, 14400}, {true, true, true, true, true}}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// With one reload per span of 10, the grant at 100 blocks 109, and at 110, exactly 10 later, it no
// longer counts.
TEST(CrashReloads, LimitAndSpanAreItsOwn) {
    CrashReloads reloads(1, 10);
    EXPECT_TRUE(reloads.allow(100));
    EXPECT_FALSE(reloads.allow(109));
    EXPECT_TRUE(reloads.allow(110));
}

}  // namespace
