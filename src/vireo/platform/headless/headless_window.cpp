/*
 * Models a window as a plain state record that setters write and getters read, with no real
 * toolkit behind it. Sizes and positions are kept in logical units and turned into physical pixels
 * on each read through the window's scale. Closing passes from request_close to destroy, which
 * reports through the event callbacks; the object itself lives on until its owner deletes it, and
 * only then does the platform forget it.
 */
#include "vireo/platform/headless/headless_window.hpp"

#include <cmath>

#include "vireo/platform/headless/headless_platform.hpp"

namespace vireo::platform::headless {

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, const WindowGeometry& geometry,
                               double scale, WindowEvents events)
    : platform_(platform), scale_(scale), events_(std::move(events)) {
    // The first geometry is taken as given: it is neither clamped nor entered in size_requests_.
    state_.size = geometry.inner_size;
    state_.position = geometry.position;
}

HeadlessWindow::~HeadlessWindow() { platform_.forget(this); }

double HeadlessWindow::scale_factor() const {
    require_main_thread("Window::scale_factor");
    return scale_;
}

PhysicalSize HeadlessWindow::inner_size() const {
    require_main_thread("Window::inner_size");
    // Rounds to the nearest pixel, halves away from zero: a width of 101 at scale 1.5 is 151.5 and
    // reads as 152.
    return {static_cast<std::uint32_t>(std::lround(state_.size.width * scale_)),
            static_cast<std::uint32_t>(std::lround(state_.size.height * scale_))};
}

// The recorded position is the frame's top-left, as a window manager
// places a window.
PhysicalPosition HeadlessWindow::outer_position() const {
    require_main_thread("Window::outer_position");
    const auto p = state_.position.value_or(LogicalPosition{});
    return {static_cast<std::int32_t>(std::lround(p.x * scale_)),
            static_cast<std::int32_t>(std::lround(p.y * scale_))};
}

PhysicalPosition HeadlessWindow::inner_position() const {
    require_main_thread("Window::inner_position");
    // A window that was never placed reads as if at 0,0, here moved by the frame's left and top
    // edges.
    const auto p = state_.position.value_or(LogicalPosition{});
    return {static_cast<std::int32_t>(std::lround((p.x + state_.frame_left) * scale_)),
            static_cast<std::int32_t>(std::lround((p.y + state_.frame_top) * scale_))};
}

PhysicalSize HeadlessWindow::outer_size() const {
    require_main_thread("Window::outer_size");
    // Content and frame are summed before scaling, so rounding happens once. Content 101 with
    // edges of 1 and 1 at scale 1.5 gives 154.5, hence 155; rounding each part alone would give
    // 156.
    const double width = state_.size.width + state_.frame_left + state_.frame_right;
    const double height = state_.size.height + state_.frame_top + state_.frame_bottom;
    return {static_cast<std::uint32_t>(std::lround(width * scale_)),
            static_cast<std::uint32_t>(std::lround(height * scale_))};
}

// The monitor holding the window's centre.
std::optional<Monitor> HeadlessWindow::current_monitor() const {
    require_main_thread("Window::current_monitor");
    const PhysicalPosition origin = outer_position();
    const PhysicalSize size = outer_size();
    // The halves are cut to whole pixels, so an outer width of 1001 adds 500. If monitors overlap,
    // the first in the platform's list wins; a centre outside all of them gives no monitor.
    const PhysicalPosition centre{origin.x + static_cast<std::int32_t>(size.width / 2),
                                  origin.y + static_cast<std::int32_t>(size.height / 2)};
    for (const Monitor& monitor : platform_.monitors()) {
        if (monitor.geometry.contains(centre)) return monitor;
    }
    return std::nullopt;
}

std::string HeadlessWindow::title() const {
    require_main_thread("Window::title");
    return state_.title;
}

config::Theme HeadlessWindow::theme() const {
    require_main_thread("Window::theme");
    // Without a theme of its own the window asks the platform on each call, so a later
    // set_system_theme shows at once.
    return state_.theme.value_or(platform_.system_theme());
}

WindowStates HeadlessWindow::states() const {
    require_main_thread("Window::states");
    return {.always_on_top = state_.always_on_top,
            .closable = state_.closable,
            .decorated = state_.decorated,
            .enabled = state_.enabled,
            .focused = state_.focused,
            .fullscreen = state_.fullscreen,
            .maximizable = state_.maximizable,
            .maximized = state_.maximized,
            .minimizable = state_.minimizable,
            .minimized = state_.minimized,
            .resizable = state_.resizable,
            .visible = state_.visible};
}

void HeadlessWindow::toggle_maximize() {
    require_main_thread("Window::toggle_maximize");
    state_.maximized = !state_.maximized;
}

// Each setter checks the thread first, as a toolkit call would need.
#define VIREO_HEADLESS_SETTER(method, type, member) \
    void HeadlessWindow::method(type value) {       \
        require_main_thread("Window::" #method);    \
        state_.member = value;                      \
    }

// These setters change their one field and fire no event. Maximizing or going fullscreen therefore
// leaves the size alone, and inner_size still answers with the last content size.
VIREO_HEADLESS_SETTER(set_decorated, bool, decorated)
VIREO_HEADLESS_SETTER(set_closable, bool, closable)
VIREO_HEADLESS_SETTER(set_minimizable, bool, minimizable)
VIREO_HEADLESS_SETTER(set_maximizable, bool, maximizable)
VIREO_HEADLESS_SETTER(set_resizable, bool, resizable)
VIREO_HEADLESS_SETTER(set_skip_taskbar, bool, skip_taskbar)
VIREO_HEADLESS_SETTER(set_focusable, bool, focusable)
VIREO_HEADLESS_SETTER(set_always_on_top, bool, always_on_top)
VIREO_HEADLESS_SETTER(set_always_on_bottom, bool, always_on_bottom)
VIREO_HEADLESS_SETTER(set_visible_on_all_workspaces, bool, visible_on_all_workspaces)
VIREO_HEADLESS_SETTER(set_maximized, bool, maximized)
VIREO_HEADLESS_SETTER(set_fullscreen, bool, fullscreen)
VIREO_HEADLESS_SETTER(set_theme, std::optional<config::Theme>, theme)
VIREO_HEADLESS_SETTER(set_position, LogicalPosition, position)
VIREO_HEADLESS_SETTER(set_visible, bool, visible)
#undef VIREO_HEADLESS_SETTER

void HeadlessWindow::set_title(const std::string& title) {
    require_main_thread("Window::set_title");
    state_.title = title;
}

void HeadlessWindow::set_size_constraints(const config::SizeConstraints& constraints) {
    require_main_thread("Window::set_size_constraints");
    // The current size is not clamped again here; the bounds act on the next set_content_size.
    state_.constraints = constraints;
}

void HeadlessWindow::set_icon(const config::Icon& icon) {
    require_main_thread("Window::set_icon");
    // Only the address is kept, so the icon must stay alive for as long as the state is read.
    state_.icon = &icon;
}

void HeadlessWindow::set_content_size(LogicalSize size) {
    require_main_thread("Window::set_content_size");
    // Logged before clamping, so the list holds what was asked for while state_.size holds what
    // was granted.
    size_requests_.push_back(size);
    state_.constraints.clamp(size.width, size.height);
    state_.size = size;
}

void HeadlessWindow::focus() {
    require_main_thread("Window::focus");
    // A window that is not focusable ignores the call. Other windows keep their own focused flag.
    if (state_.focusable) state_.focused = true;
}

void HeadlessWindow::request_close() {
    require_main_thread("Window::request_close");
    if (destroyed_) return;
    // A handler that returns true keeps the window open; with no handler, or on false, it is
    // destroyed.
    if (events_.close_requested && events_.close_requested()) return;
    destroy();
}

void HeadlessWindow::destroy() {
    require_main_thread("Window::destroy");
    if (destroyed_) return;
    // Set before the callback, so a handler that calls destroy or request_close again returns at
    // once and destroyed is reported a single time.
    destroyed_ = true;
    if (events_.destroyed) events_.destroyed();
}

}  // namespace vireo::platform::headless
