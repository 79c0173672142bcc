/*
 * Computes a window's opening size and position from its configuration and the monitor list alone.
 * `compute_placement` clamps the configured size, shrinks it to the chosen monitor's work area if
 * asked, and centres last, because centring needs the final size. Configured lengths are logical
 * and monitor areas physical, so the monitor's scale factor is applied wherever the two meet.
 */
#include "vireo/config/placement.hpp"

#include <algorithm>

namespace vireo::config {

namespace {

std::int64_t to_physical(double logical, double scale) {
    return static_cast<std::int64_t>(std::llround(logical * scale));
}

const Monitor* monitor_for(const WindowConfig& config, const std::vector<Monitor>& monitors) {
    if (monitors.empty()) return nullptr;
    if (config.x && config.y) {
        for (const auto& monitor : monitors) {
            // The point is scaled by each candidate's own factor, so x 1000 is tested as 2000 on a
            // monitor of scale 2.
            const PhysicalPosition point{
                static_cast<std::int32_t>(to_physical(*config.x, monitor.scale_factor)),
                static_cast<std::int32_t>(to_physical(*config.y, monitor.scale_factor))};
            if (monitor.geometry.contains(point)) return &monitor;
        }
    }
    return &monitors.front();
}

}  // namespace

LogicalPosition centered_position(const Monitor& monitor, LogicalSize size) {
    const double scale = monitor.scale_factor;
    const auto& area = monitor.work_area;
    const std::int64_t width = to_physical(size.width, scale);
    const std::int64_t height = to_physical(size.height, scale);
    // On a work area 1920 wide at 0 with scale 1.5, a width of 800 becomes 1200 pixels, x is 360,
    // and the result is 240 points.
    const std::int64_t x =
        area.position.x + (static_cast<std::int64_t>(area.size.width) - width) / 2;
    const std::int64_t y =
        area.position.y + (static_cast<std::int64_t>(area.size.height) - height) / 2;
    return {static_cast<double>(x) / scale, static_cast<double>(y) / scale};
}

Placement compute_placement(const WindowConfig& config, const std::vector<Monitor>& monitors) {
    Placement placement;
    double width = config.width;
    double height = config.height;
    SizeConstraints::of(config).clamp(width, height);

    if (config.x && config.y) placement.position = LogicalPosition{*config.x, *config.y};
    const Monitor* monitor = monitor_for(config, monitors);

    if (monitor && config.prevent_overflow) {
        PreventOverflowMargin margin;
        bool check = true;
        if (const bool* flag = std::get_if<bool>(&*config.prevent_overflow)) {
            check = *flag;
        } else {
            margin = std::get<PreventOverflowMargin>(*config.prevent_overflow);
        }
        if (check) {
            // The margin is physical, so it comes off before dividing: (1920 - 120) / 1.5 leaves
            // 1200 points.
            const double scale = monitor->scale_factor;
            const double room_w =
                std::max<double>(0, monitor->work_area.size.width - double(margin.width)) / scale;
            const double room_h =
                std::max<double>(0, monitor->work_area.size.height - double(margin.height)) / scale;
            width = std::min(width, room_w);
            height = std::min(height, room_h);
        }
    }
    placement.inner_size = {width, height};

    // Centring replaces a configured x and y.
    if (monitor && config.center)
        placement.position = centered_position(*monitor, placement.inner_size);
    return placement;
}

}  // namespace vireo::config
