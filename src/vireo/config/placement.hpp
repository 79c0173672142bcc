#pragma once
// Where a window opens and how big: shared by every backend, so that the
// arithmetic is the same everywhere and testable without a display.

#include <functional>
#include <optional>
#include <vector>

#include "vireo/base/geometry.hpp"
#include "vireo/config/window_config.hpp"

namespace vireo::config {

struct Placement {
    LogicalSize inner_size;                   // clamped into the constraints
    std::optional<LogicalPosition> position;  // absent: the platform places it
};

// `monitors` lists every monitor with the primary first (may be empty).
Placement compute_placement(const WindowConfig& config, const std::vector<Monitor>& monitors);

// Centres a window of `size` (logical) in the monitor's work area: the
// arithmetic is done in physical pixels with integer halving, then
// converted back to points.
LogicalPosition centered_position(const Monitor& monitor, LogicalSize size);

}  // namespace vireo::config
