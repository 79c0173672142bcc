#pragma once
// The events the shell emits about its own windows and web views: their
// names (the shell's prefix and a name part), payloads and who gets them.
// Each builder gives a complete emit for ListenerTable::emit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vireo/base/geometry.hpp"
#include "vireo/bridge/events.hpp"
#include "vireo/bridge/listener_table.hpp"

namespace vireo::bridge {

enum class ShellEvent {
    resize,
    move,
    close_requested,
    destroyed,
    focus,
    blur,
    scale_change,
    theme_changed,
    drag_enter,
    drag_over,
    drag_drop,
    drag_leave,
    window_created,
    webview_created,
};

// "vireo://resize", "vireo://close-requested", …
const EventName& shell_event_name(ShellEvent event);

struct ShellEmit {
    EventName name;
    EventFilter filter;
    EventPayload payload;
};

enum class Theme { light, dark };

// Where a file drag happens: in the web view that is a window's whole
// content (the capsule), in a window of another kind, or in a web view that
// is not a window's content. It decides who hears the drag events.
enum class DragSurface { webview_window, window, webview };

namespace shell_events {

// Window-scoped events, for the window labelled `window`.
ShellEmit resized(std::string window, PhysicalSize inner_size);
ShellEmit moved(std::string window, PhysicalPosition position);
ShellEmit close_requested(std::string window);
ShellEmit destroyed(std::string window);
ShellEmit focused(std::string window);
ShellEmit blurred(std::string window);
ShellEmit scale_changed(std::string window, double scale_factor, PhysicalSize inner_size);
ShellEmit theme_changed(std::string window, Theme theme);

// File drags; `position` is from the web view's top-left corner in its own
// units (points).
ShellEmit drag_entered(DragSurface surface, std::string label,
                       const std::vector<std::string>& paths, LogicalPosition position);
ShellEmit drag_over(DragSurface surface, std::string label, LogicalPosition position);
ShellEmit drag_dropped(DragSurface surface, std::string label,
                       const std::vector<std::string>& paths, LogicalPosition position);
ShellEmit drag_left(DragSurface surface, std::string label);

// To every listener.
ShellEmit window_created(std::string label);
ShellEmit webview_created(std::string label);

}  // namespace shell_events

// Whether a close request of the window labelled `window` is refused: some
// web view listens for the close-requested event with a window or
// webview-window target of that label. A listener for any target does not
// hold the window, nor does an application listener.
bool close_is_held(const ListenerTable& table, std::string_view window);

}  // namespace vireo::bridge
