// The window group: queries of the caller's window (or one named by label),
// its monitors and the pointer, and setting its inner size. Every command
// runs on a worker and asks the main thread for what it needs.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vireo/commands/groups.hpp"
#include "vireo/commands/target.hpp"

namespace vireo::commands {
namespace {

using shell::WindowEntry;
using target::position_json;
using target::size_json;

using target::kWindowNotFound;
using target::resolve_window;

// The keys are assigned in the order the page receives them, because an `OrderedJson` keeps
// insertion order; moving a line here changes the answer's layout.
OrderedJson monitor_json(const Monitor& monitor) {
    OrderedJson json;
    // A monitor without a name is answered as null rather than as an empty string.
    json["name"] = monitor.name.empty() ? OrderedJson(nullptr) : OrderedJson(monitor.name);
    json["size"] = size_json(monitor.geometry.size);
    json["position"] = position_json(monitor.geometry.position);
    json["workArea"] = OrderedJson{{"position", position_json(monitor.work_area.position)},
                                   {"size", size_json(monitor.work_area.size)}};
    json["scaleFactor"] = monitor.scale_factor;
    return json;
}

// An absent monitor becomes null, not a failure, so `current_monitor` still succeeds for a window
// that reports none.
OrderedJson monitor_json(const std::optional<Monitor>& monitor) {
    return monitor ? monitor_json(*monitor) : OrderedJson(nullptr);
}

// The left and top edges are inside, the right and bottom edges are not, so a point on the border
// of two adjacent monitors belongs to just one. With x 0 and width 1920, 1919.5 is inside and 1920
// is outside. The sums are done in double, so a monitor at x -1920 with width 1920 ends at 0 as
// expected.
bool contains(const PhysicalRect& rect, double x, double y) {
    return x >= rect.position.x && y >= rect.position.y &&
           x < static_cast<double>(rect.position.x) + rect.size.width &&
           y < static_cast<double>(rect.position.y) + rect.size.height;
}

// The query runs on the main thread after this function has returned, so it must own what it uses:
// callers copy their values into it and hold only the application by reference.
template <class Query>
Outcome ask_window(const Call& call, std::string label, Query query) {
    auto window = resolve_window(call, std::move(label));
    if (!window) return std::move(window).error();
    // The window is tested again on the main thread, since it may have closed after its label was
    // resolved; the call then fails with the same "window not found".
    return target::ask(
        call, std::move(window).value(), kWindowNotFound,
        [](const WindowEntry& entry) { return entry.window != nullptr; }, std::move(query));
}

// A command that takes only the label and answers `query(app, entry)`, on
// the main thread.
template <class Query>
Command window_query(std::string_view name, Query query) {
    // The command may be called many times, so `query` is kept by copy and copied again into each
    // question instead of being moved out.
    return {name, RunsOn::worker, [query](Call& call) -> Outcome {
                auto label = target::read_label(call);
                if (!label) return std::move(label).error();
                shell::App& app = call.app();
                return ask_window(call, std::move(label).value(),
                                  [&app, query](WindowEntry& entry) { return query(app, entry); });
            }};
}

// An on/off state of the window.
Command state(std::string_view name, bool platform::WindowStates::* member) {
    // The member pointer selects which flag to read, so one function serves all the `is_...` rows:
    // `&States::focused` answers `states().focused`. The states are fetched when the question
    // runs, not when the table is built.
    return window_query(name, [member](shell::App&, WindowEntry& entry) {
        return OrderedJson(entry.window->states().*member);
    });
}

// The pointer names no window: the platform is asked on the main thread,
// whatever label came with the call.
Result<OrderedJson> cursor_position(shell::App& app) {
    auto point = app.platform().cursor_position();
    // The platform's message gets the prefix "runtime error: " before it goes to the page, which
    // tells it apart from an argument failure.
    if (!point) return make_error("runtime error: " + point.error().message);
    return OrderedJson{{"x", point->x}, {"y", point->y}};
}

// Arguments are read in the order label, x, y, and the first bad one decides the error. The label
// only has to name an existing window; the search itself does not use that window.
Outcome monitor_from_point(Call& call) {
    auto label = target::read_label(call);
    if (!label) return std::move(label).error();
    auto x = call.arg<double>("x");
    if (!x) return std::move(x).error();
    auto y = call.arg<double>("y");
    if (!y) return std::move(y).error();
    // The point is in device pixels, as the monitors are.
    shell::App& app = call.app();
    // x and y are captured by value because the locals are gone by the time the main thread runs
    // this.
    return ask_window(call, std::move(label).value(), [&app, x = *x, y = *y](WindowEntry&) {
        // The first monitor containing the point wins, so where monitors overlap the platform's
        // order decides.
        for (const Monitor& monitor : app.platform().monitors()) {
            if (contains(monitor.geometry, x, y)) return monitor_json(monitor);
        }
        // A point outside every monitor is a valid question with the answer null, not an error.
        return OrderedJson(nullptr);
    });
}

// Sends the request and answers before the window changes.
Outcome set_size(Call& call) {
    // Both arguments are read before any window is looked up, so a malformed `value` is reported
    // even when the label names no window.
    auto label = target::read_label(call);
    if (!label) return std::move(label).error();
    auto size = call.arg<SizeRequest>("value");
    if (!size) return std::move(size).error();
    auto window = resolve_window(call, std::move(label).value());
    if (!window) return std::move(window).error();
    // Asked separately so that an unknown label fails as "window not found", while a refusal from
    // `set_inner_size` below is reported as a send failure.
    if (!call.app().has_window(*window)) return make_error(std::string(kWindowNotFound));
    if (!call.app().set_inner_size(*window, *size))
        return make_error(std::string(shell::kSendFailedText));
    return nullptr;
}

}  // namespace

// Rows made by `window_query` and `state` share one path: read the label, resolve it, ask the main
// thread, answer later. `cursor_position` is the one row that runs on the main thread itself and
// so answers directly. `get_all_windows` and `set_size` stay on the worker and answer without
// `target::ask`.
Table window_commands() {
    using States = platform::WindowStates;
    using shell::App;
    return Table(std::vector<Command>{
        window_query("available_monitors",
                     [](App& app, WindowEntry&) {
                         // Starting from an explicit array keeps the answer a list, `[]`, even
                         // when there are no monitors.
                         auto list = OrderedJson::array();
                         for (const Monitor& monitor : app.platform().monitors())
                             list.push_back(monitor_json(monitor));
                         return list;
                     }),
        window_query(
            "current_monitor",
            [](App&, WindowEntry& entry) { return monitor_json(entry.window->current_monitor()); }),
        {"cursor_position", RunsOn::main,
         [](Call& call) -> Outcome { return cursor_position(call.app()); }},
        {"get_all_windows", RunsOn::worker,
         [](Call& call) -> Outcome { return Json(call.app().window_labels()); }},
        window_query(
            "inner_position",
            [](App&, WindowEntry& entry) { return position_json(entry.window->inner_position()); }),
        window_query(
            "inner_size",
            [](App&, WindowEntry& entry) { return size_json(entry.window->inner_size()); }),
        window_query("internal_toggle_maximize",
                     [](App&, WindowEntry& entry) {
                         // A window the user may not resize is not maximized either.
                         if (entry.window->states().resizable) entry.window->toggle_maximize();
                         // The answer is null whether or not the window was toggled, so the page
                         // has to query `is_maximized` to learn the result.
                         return OrderedJson(nullptr);
                     }),
        state("is_always_on_top", &States::always_on_top),
        state("is_closable", &States::closable),
        state("is_decorated", &States::decorated),
        state("is_enabled", &States::enabled),
        state("is_focused", &States::focused),
        state("is_fullscreen", &States::fullscreen),
        state("is_maximizable", &States::maximizable),
        state("is_maximized", &States::maximized),
        state("is_minimizable", &States::minimizable),
        state("is_minimized", &States::minimized),
        state("is_resizable", &States::resizable),
        state("is_visible", &States::visible),
        {"monitor_from_point", RunsOn::worker, monitor_from_point},
        window_query(
            "outer_position",
            [](App&, WindowEntry& entry) { return position_json(entry.window->outer_position()); }),
        window_query(
            "outer_size",
            [](App&, WindowEntry& entry) { return size_json(entry.window->outer_size()); }),
        window_query("primary_monitor",
                     [](App& app, WindowEntry&) {
                         // The platform lists the primary monitor first.
                         const auto monitors = app.platform().monitors();
                         // `front()` must not be called on an empty list, so having no monitors is
                         // answered with null first.
                         return monitors.empty() ? OrderedJson(nullptr)
                                                 : monitor_json(monitors.front());
                     }),
        window_query(
            "scale_factor",
            [](App&, WindowEntry& entry) { return OrderedJson(entry.window->scale_factor()); }),
        {"set_size", RunsOn::worker, set_size},
        window_query("theme",
                     [](App&, WindowEntry& entry) {
                         // Any theme other than dark is answered as "light".
                         return OrderedJson(entry.window->theme() == config::Theme::dark ? "dark"
                                                                                         : "light");
                     }),
        window_query("title",
                     [](App&, WindowEntry& entry) { return OrderedJson(entry.window->title()); }),
    });
}

}  // namespace vireo::commands
