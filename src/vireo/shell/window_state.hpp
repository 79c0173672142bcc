#pragma once
// A window record applied to a native window through the window's setters:
// the same calls the window commands make, so each piece of window state has
// one path.

#include "vireo/config/context.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::shell {

// Everything but visibility and focus, which wait until the web view is in.
void apply_window_record(platform::Window& window, const config::WindowConfig& config,
                         const config::Icon* icon);

// Shows and focuses the window as the record asks, once its content is in.
void show_window(platform::Window& window, const config::WindowConfig& config);

}  // namespace vireo::shell
