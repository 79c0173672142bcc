/*
 * Checks the size and position computed for a new window from its configuration and the list of
 * monitors. The configured size is first clamped to the limits, and centring then uses the clamped
 * size. Centring is done in device pixels inside the work area, and the result is divided by the
 * scale factor to give logical units.
 */
#include <gtest/gtest.h>

#include "vireo/config/placement.hpp"

namespace vireo::config {
namespace {

Monitor monitor(std::uint32_t width, std::uint32_t height, double scale,
                PhysicalRect work_area = {}) {
    Monitor m;
    m.geometry = {{0, 0}, {width, height}};
    // A work area of zero width, the default argument, stands for the whole monitor.
    m.work_area = work_area.size.width ? work_area : m.geometry;
    m.scale_factor = scale;
    return m;
}

WindowConfig capsule_like() {
    WindowConfig c;
    c.center = true;
    c.width = 380;
    c.height = 84;
    // Equal minimum and maximum pin the width to 380, while the height has only a lower bound.
    c.min_width = 380;
    c.max_width = 380;
    c.min_height = 84;
    return c;
}

TEST(Placement, CentresInTheWorkAreaInPhysicalPixels) {
    // For the half point: (1922 - 760) / 2 = 581 device pixels, and 581 / 2 = 290.5. With the
    // panel, the offset is taken inside the work area and its origin added: (1055 - 84) / 2 = 485
    // rounded down, plus 25 gives 510.
    struct Case {
        Monitor monitor;
        LogicalPosition expected;
    } cases[] = {
        // (1920 - 380) / 2 = 770, (1080 - 84) / 2 = 498.
        {monitor(1920, 1080, 1), {770, 498}},
        // Scale 2: (1920 - 760) / 2 = 580, (1080 - 168) / 2 = 456 device pixels.
        {monitor(1920, 1080, 2), {290, 228}},
        // Odd leftovers are halved downwards: (1001 - 380) / 2 = 310.
        {monitor(1001, 1001, 1), {310, 458}},
        // At scale 2 an odd device-pixel offset becomes a half point.
        {monitor(1922, 1082, 2), {290.5, 228.5}},
        // A work area below a 25-pixel panel.
        {monitor(1920, 1080, 1, {{0, 25}, {1920, 1055}}), {770, 510}},
    };
    for (const auto& c : cases) {
        const auto placement = compute_placement(capsule_like(), {c.monitor});
        ASSERT_TRUE(placement.position.has_value());
        EXPECT_EQ(*placement.position, c.expected) << c.monitor.scale_factor;
        EXPECT_EQ(placement.inner_size, (LogicalSize{380, 84}));
    }
}

TEST(Placement, ClampsTheInnerSizeIntoTheConstraints) {
    WindowConfig c = capsule_like();
    c.width = 500;
    c.height = 20;
    const auto placement = compute_placement(c, {monitor(1920, 1080, 1)});
    EXPECT_EQ(placement.inner_size, (LogicalSize{380, 84}));
    // Centring on the unclamped width of 500 would give (1920 - 500) / 2 = 710 instead of 770.
    EXPECT_EQ(*placement.position, (LogicalPosition{770, 498}));
}

TEST(Placement, UsesAnExplicitPositionOnlyWhenBothCoordinatesAreGivenAndNotCentred) {
    WindowConfig c;
    c.x = 10;
    EXPECT_FALSE(compute_placement(c, {monitor(1920, 1080, 1)}).position.has_value());
    c.y = 20;
    EXPECT_EQ(compute_placement(c, {monitor(1920, 1080, 1)}).position, (LogicalPosition{10, 20}));
    c.center = true;
    // Centring overrides x and y. The size was never set, so the default of 800 by 600 applies:
    // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
    EXPECT_EQ(compute_placement(c, {monitor(1920, 1080, 1)}).position, (LogicalPosition{560, 240}));
}

TEST(Placement, PreventOverflowShrinksToTheWorkAreaLessTheMargin) {
    WindowConfig c;
    c.width = 3000;
    c.height = 2000;
    c.prevent_overflow = true;
    EXPECT_EQ(compute_placement(c, {monitor(1920, 1080, 1)}).inner_size, (LogicalSize{1920, 1080}));
    c.prevent_overflow = PreventOverflowMargin{20, 40};
    // The margin counts in device pixels and comes off before scaling: (1920 - 20) / 2 = 950 and
    // (1080 - 40) / 2 = 520.
    EXPECT_EQ(compute_placement(c, {monitor(1920, 1080, 2)}).inner_size, (LogicalSize{950, 520}));
    c.prevent_overflow = false;
    EXPECT_EQ(compute_placement(c, {monitor(1920, 1080, 1)}).inner_size, (LogicalSize{3000, 2000}));
}

TEST(Placement, WithoutMonitorsLeavesThePositionToThePlatform) {
    // Clamping needs no monitor, so the size is still settled when the position is not.
    const auto placement = compute_placement(capsule_like(), {});
    EXPECT_FALSE(placement.position.has_value());
    EXPECT_EQ(placement.inner_size, (LogicalSize{380, 84}));
}

}  // namespace
}  // namespace vireo::config
