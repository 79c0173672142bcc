/*
 * Turns what happens to windows, file drags and new web views into emits that carry a name, a
 * listener filter and a JSON payload. Window events go through window_event, which scopes them to
 * the window's label, and drags go through drag_event, which picks the filter by surface; creation
 * events address everyone. Names come from one table, turned into EventName values on first use.
 * close_is_held instead queries a listener table, using the same close-requested name that the
 * emit carries.
 */
#include "vireo/bridge/shell_events.hpp"

#include <array>
#include <utility>

#include "vireo/brand.hpp"

namespace vireo::bridge {
namespace {

using Ordered = nlohmann::ordered_json;

struct NamePart {
    ShellEvent event;
    std::string_view part;
};

// The rows are searched by event, so their order need not follow the enum, but an event without a
// row would get the first row's name. The size is written out and has to grow with the rows.
constexpr std::array<NamePart, 14> kNameParts{{
    {ShellEvent::resize, "resize"},
    {ShellEvent::move, "move"},
    {ShellEvent::close_requested, "close-requested"},
    {ShellEvent::destroyed, "destroyed"},
    {ShellEvent::focus, "focus"},
    {ShellEvent::blur, "blur"},
    {ShellEvent::scale_change, "scale-change"},
    {ShellEvent::theme_changed, "theme-changed"},
    {ShellEvent::drag_enter, "drag-enter"},
    {ShellEvent::drag_over, "drag-over"},
    {ShellEvent::drag_drop, "drag-drop"},
    {ShellEvent::drag_leave, "drag-leave"},
    {ShellEvent::window_created, "window-created"},
    {ShellEvent::webview_created, "webview-created"},
}};

// Keeps the order of kNameParts, because shell_event_name uses a row's index there to pick the
// name here.
std::vector<EventName> make_names() {
    std::vector<EventName> names;
    for (const auto& entry : kNameParts) {
        // The prefix and every part are valid names.
        names.push_back(
            EventName::make(std::string(brand::kEventPrefix) + std::string(entry.part)).value());
    }
    return names;
}

// An ordered object keeps its members as assigned, so width is written before height.
Ordered size_json(PhysicalSize size) {
    Ordered out;
    out["width"] = size.width;
    out["height"] = size.height;
    return out;
}

// Always with a fraction part: the values are numbers of points, and the
// page's handlers see 12.0 rather than 12.
Ordered position_json(LogicalPosition position) {
    Ordered out;
    out["x"] = position.x;
    out["y"] = position.y;
    return out;
}

// Starts as an explicit array so that an empty list gives [] rather than null.
Ordered paths_json(const std::vector<std::string>& paths) {
    Ordered out = Ordered::array();
    for (const auto& path : paths) out.push_back(path);
    return out;
}

Ordered label_json(const std::string& label) {
    Ordered out;
    out["label"] = label;
    return out;
}

// Without a payload argument the event carries JSON null, as focus, blur, close_requested and
// destroyed do.
ShellEmit window_event(ShellEvent event, std::string window, const Ordered& payload = nullptr) {
    return {shell_event_name(event), EventFilter::window_scoped(std::move(window)),
            EventPayload(payload)};
}

// For the label "main", a webview_window drag goes to the any_label target "main", a window drag
// to the filter scoped to that window, and a webview drag to the one scoped to that web view. The
// webview case breaks out to the final return, which also gives the function a result for a value
// outside the enum.
EventFilter drag_filter(DragSurface surface, std::string label) {
    switch (surface) {
        case DragSurface::webview_window:
            return EventFilter::to(EventTarget::any_label(std::move(label)));
        case DragSurface::window:
            return EventFilter::window_scoped(std::move(label));
        case DragSurface::webview:
            break;
    }
    return EventFilter::webview_scoped(std::move(label));
}

ShellEmit drag_event(ShellEvent event, DragSurface surface, std::string label,
                     const Ordered& payload) {
    return {shell_event_name(event), drag_filter(surface, std::move(label)), EventPayload(payload)};
}

Ordered drag_payload(const std::vector<std::string>& paths, LogicalPosition position) {
    Ordered out;
    out["paths"] = paths_json(paths);
    out["position"] = position_json(position);
    return out;
}

}  // namespace

// The list is built once, on the first call, even when several threads arrive together, so callers
// can keep the returned reference while the program runs.
const EventName& shell_event_name(ShellEvent event) {
    static const auto names = make_names();
    for (std::size_t i = 0; i < kNameParts.size(); ++i) {
        if (kNameParts[i].event == event) return names[i];
    }
    return names[0];
}

namespace shell_events {

ShellEmit resized(std::string window, PhysicalSize inner_size) {
    return window_event(ShellEvent::resize, std::move(window), size_json(inner_size));
}

ShellEmit moved(std::string window, PhysicalPosition position) {
    Ordered payload;
    payload["x"] = position.x;
    payload["y"] = position.y;
    return window_event(ShellEvent::move, std::move(window), payload);
}

ShellEmit close_requested(std::string window) {
    return window_event(ShellEvent::close_requested, std::move(window));
}

ShellEmit destroyed(std::string window) {
    return window_event(ShellEvent::destroyed, std::move(window));
}

ShellEmit focused(std::string window) { return window_event(ShellEvent::focus, std::move(window)); }

ShellEmit blurred(std::string window) { return window_event(ShellEvent::blur, std::move(window)); }

ShellEmit scale_changed(std::string window, double scale_factor, PhysicalSize inner_size) {
    Ordered payload;
    payload["scaleFactor"] = scale_factor;
    payload["size"] = size_json(inner_size);
    return window_event(ShellEvent::scale_change, std::move(window), payload);
}

// The payload is a bare JSON string rather than an object.
ShellEmit theme_changed(std::string window, Theme theme) {
    return window_event(ShellEvent::theme_changed, std::move(window),
                        theme == Theme::dark ? "dark" : "light");
}

ShellEmit drag_entered(DragSurface surface, std::string label,
                       const std::vector<std::string>& paths, LogicalPosition position) {
    return drag_event(ShellEvent::drag_enter, surface, std::move(label),
                      drag_payload(paths, position));
}

// Sends the position alone; the paths travel with the enter and drop events.
ShellEmit drag_over(DragSurface surface, std::string label, LogicalPosition position) {
    Ordered payload;
    payload["position"] = position_json(position);
    return drag_event(ShellEvent::drag_over, surface, std::move(label), payload);
}

ShellEmit drag_dropped(DragSurface surface, std::string label,
                       const std::vector<std::string>& paths, LogicalPosition position) {
    return drag_event(ShellEvent::drag_drop, surface, std::move(label),
                      drag_payload(paths, position));
}

// The nullptr converts to a JSON null payload, so a leave event has neither paths nor position.
ShellEmit drag_left(DragSurface surface, std::string label) {
    return drag_event(ShellEvent::drag_leave, surface, std::move(label), nullptr);
}

ShellEmit window_created(std::string label) {
    return {shell_event_name(ShellEvent::window_created), EventFilter::everyone(),
            EventPayload(label_json(label))};
}

ShellEmit webview_created(std::string label) {
    return {shell_event_name(ShellEvent::webview_created), EventFilter::everyone(),
            EventPayload(label_json(label))};
}

}  // namespace shell_events

// Kind and label must both match: for the window "main", a listener whose target is a web view
// labelled "main" does not hold the close, and neither does a window target labelled "other".
bool close_is_held(const ListenerTable& table, std::string_view window) {
    return table.has_page_listener(shell_event_name(ShellEvent::close_requested).text(),
                                   [&](const EventTarget& target) {
                                       return (target.kind == TargetKind::window ||
                                               target.kind == TargetKind::webview_window) &&
                                              target.label == window;
                                   });
}

}  // namespace vireo::bridge
