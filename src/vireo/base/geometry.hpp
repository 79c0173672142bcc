#pragma once
// Logical (points) and physical (device pixels) geometry. One point is the
// scale factor in device pixels.

#include <cmath>
#include <cstdint>
#include <string>

namespace vireo {

struct PhysicalPosition {
    std::int32_t x = 0, y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const PhysicalSize&) const = default;
};
struct LogicalPosition {
    double x = 0, y = 0;
    bool operator==(const LogicalPosition&) const = default;
};
// A point on screen in device pixels, not rounded (the pointer).
struct PhysicalPoint {
    double x = 0, y = 0;
    bool operator==(const PhysicalPoint&) const = default;
};
struct LogicalSize {
    double width = 0, height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// A size request: physical device pixels or logical points.
struct SizeRequest {
    enum class Kind { physical, logical };
    Kind kind = Kind::logical;
    PhysicalSize physical;
    LogicalSize logical;

    static SizeRequest of(PhysicalSize size) { return {Kind::physical, size, {}}; }
    static SizeRequest of(LogicalSize size) { return {Kind::logical, {}, size}; }

    LogicalSize to_logical(double scale_factor) const {
        if (kind == Kind::logical) return logical;
        return {physical.width / scale_factor, physical.height / scale_factor};
    }
};

// The farthest a window's size or position reaches, in points, in what the
// shell hands the toolkit. X11 carries window coordinates as signed 16-bit
// numbers, and GTK's own "no maximum" size hint is the same number; past it
// a size would only wrap or be cut by the server. A request beyond it is
// clamped, not refused: the window simply gets as large as it can be.
inline constexpr double kMaxWindowCoordinate = 32767;

// A size the toolkit can take: each side in [1, kMaxWindowCoordinate] (an
// empty side would be a window the user can no longer find). Sides that are
// not numbers become 1; callers refuse those before they get here.
inline LogicalSize within_window_limits(LogicalSize size) {
    const auto side = [](double value) {
        if (!(value >= 1)) return 1.0;  // also NaN
        return value > kMaxWindowCoordinate ? kMaxWindowCoordinate : value;
    };
    return {side(size.width), side(size.height)};
}

// A position the toolkit can take: each coordinate within
// ±kMaxWindowCoordinate; one that is not a number becomes 0.
inline LogicalPosition within_window_limits(LogicalPosition position) {
    const auto coordinate = [](double value) {
        if (std::isnan(value)) return 0.0;
        if (value > kMaxWindowCoordinate) return kMaxWindowCoordinate;
        if (value < -kMaxWindowCoordinate) return -kMaxWindowCoordinate;
        return value;
    };
    return {coordinate(position.x), coordinate(position.y)};
}

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    bool contains(PhysicalPosition p) const {
        return p.x >= position.x && p.y >= position.y &&
               static_cast<std::int64_t>(p.x) <
                   position.x + static_cast<std::int64_t>(size.width) &&
               static_cast<std::int64_t>(p.y) < position.y + static_cast<std::int64_t>(size.height);
    }
};

struct Monitor {
    std::string name;  // empty when the platform knows none
    PhysicalRect geometry;
    PhysicalRect work_area;
    double scale_factor = 1;
};

}  // namespace vireo
