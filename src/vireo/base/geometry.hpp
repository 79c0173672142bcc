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
