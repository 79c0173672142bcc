#pragma once
// The headless window: keeps every piece of state the shell sets, so that
// tests can read it back.

#include <optional>
#include <string>
#include <vector>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::headless {

class HeadlessPlatform;

// What a headless window holds; the setters write it, tests read it.
struct HeadlessWindowState {
    std::string title;
    bool decorated = true;
    bool closable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool resizable = true;
    config::SizeConstraints constraints;
    bool skip_taskbar = false;
    bool focusable = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool maximized = false;
    bool fullscreen = false;
    std::optional<config::Theme> theme;
    const config::Icon* icon = nullptr;
    std::optional<LogicalPosition> position;
    LogicalSize size;
    bool visible = false;
    bool focused = false;
    bool enabled = true;
    bool minimized = false;
    // The frame the window manager would draw, in points on each side.
    double frame_left = 0, frame_right = 0, frame_top = 0, frame_bottom = 0;
};

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(HeadlessPlatform& platform, const WindowGeometry& geometry, double scale,
                   WindowEvents events);
    ~HeadlessWindow() override;

    double scale_factor() const override;
    PhysicalPosition inner_position() const override;
    PhysicalSize inner_size() const override;
    PhysicalPosition outer_position() const override;
    PhysicalSize outer_size() const override;
    std::optional<Monitor> current_monitor() const override;
    std::string title() const override;
    config::Theme theme() const override;
    WindowStates states() const override;

    void set_title(const std::string& title) override;
    void set_decorated(bool decorated) override;
    void set_closable(bool closable) override;
    void set_minimizable(bool minimizable) override;
    void set_maximizable(bool maximizable) override;
    void set_resizable(bool resizable) override;
    void set_size_constraints(const config::SizeConstraints& constraints) override;
    void set_skip_taskbar(bool skip) override;
    void set_focusable(bool focusable) override;
    void set_always_on_top(bool on_top) override;
    void set_always_on_bottom(bool on_bottom) override;
    void set_visible_on_all_workspaces(bool all) override;
    void set_maximized(bool maximized) override;
    void toggle_maximize() override;
    void set_fullscreen(bool fullscreen) override;
    void set_theme(std::optional<config::Theme> theme) override;
    void set_icon(const config::Icon& icon) override;
    void set_position(LogicalPosition position) override;
    void set_content_size(LogicalSize size) override;
    void set_visible(bool visible) override;
    void focus() override;
    void request_close() override;
    void destroy() override;

    // Test view of the window.
    const HeadlessWindowState& state() const { return state_; }
    // Test control: what the user or the window manager did to the window.
    HeadlessWindowState& script() { return state_; }
    LogicalSize logical_size() const { return state_.size; }
    std::optional<LogicalPosition> position() const { return state_.position; }
    const config::Icon* icon() const { return state_.icon; }
    bool destroyed() const { return destroyed_; }
    // What the window reports, for tests to play the platform's part.
    const WindowEvents& events() const { return events_; }
    // Every content size the shell asked for, before clamping.
    const std::vector<LogicalSize>& size_requests() const { return size_requests_; }

private:
    HeadlessPlatform& platform_;
    HeadlessWindowState state_;
    double scale_;
    WindowEvents events_;
    bool destroyed_ = false;
    std::vector<LogicalSize> size_requests_;
};

}  // namespace vireo::platform::headless
