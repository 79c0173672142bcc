/*
 * Copies a window record onto a native window in two steps: apply_window_record() sets its state,
 * and show_window() makes it visible later.
 */
#include "vireo/shell/window_state.hpp"

namespace vireo::shell {

void apply_window_record(platform::Window& window, const config::WindowConfig& config,
                         const config::Icon* icon) {
    window.set_title(config.title);
    window.set_decorated(config.decorations);
    window.set_closable(config.closable);
    window.set_minimizable(config.minimizable);
    window.set_maximizable(config.maximizable);
    window.set_size_constraints(config::SizeConstraints::of(config));
    window.set_resizable(config.resizable);
    window.set_skip_taskbar(config.skip_taskbar);
    window.set_focusable(config.focusable);
    window.set_always_on_top(config.always_on_top);
    window.set_always_on_bottom(config.always_on_bottom);
    window.set_visible_on_all_workspaces(config.visible_on_all_workspaces);
    // Unset follows the system; the platform keeps its default then.
    if (config.theme) window.set_theme(config.theme);
    // An icon with no width or no height is skipped just like a null one.
    if (icon && icon->width && icon->height) window.set_icon(*icon);
    // Only a true value is passed on; false leaves the window in the state it has.
    if (config.maximized) window.set_maximized(true);
    if (config.fullscreen) window.set_fullscreen(true);
}

void show_window(platform::Window& window, const config::WindowConfig& config) {
    if (!config.visible) return;
    window.set_visible(true);
    // Focus is requested after the window is visible, and not at all for a hidden or unfocusable
    // one.
    if (config.focus && config.focusable) window.focus();
}

}  // namespace vireo::shell
