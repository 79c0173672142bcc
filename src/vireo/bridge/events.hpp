#pragma once
// Named events between the application and its pages: event names, event
// targets, which listeners an emit reaches, and payloads.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "vireo/base/result.hpp"
#include "vireo/bridge/args.hpp"

namespace vireo::bridge {

inline constexpr std::string_view kInvalidEventNameText =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Letters and digits of any script (Unicode alphabetic or numeric code
// points), "-", "/", ":" and "_"; the empty name is valid. Bytes that are not
// well-formed UTF-8 make a name invalid.
bool is_valid_event_name(std::string_view name);

// A name that passed is_valid_event_name, so that it can be written between
// apostrophes in a script. Compared byte for byte.
class EventName {
public:
    static Result<EventName> make(std::string text);

    const std::string& text() const noexcept { return text_; }
    bool operator==(const EventName&) const = default;

private:
    explicit EventName(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

enum class TargetKind { any, any_label, app, window, webview, webview_window };

// "Any", "AnyLabel", "App", "Window", "Webview", "WebviewWindow".
std::string_view kind_name(TargetKind kind);
// Whether targets of this kind name a window or web view by label.
bool kind_has_label(TargetKind kind);

// Whose events a listener wants, or where an emit goes.
struct EventTarget {
    TargetKind kind = TargetKind::any;
    std::string label;  // empty for any and app

    static EventTarget any() { return {TargetKind::any, {}}; }
    static EventTarget app() { return {TargetKind::app, {}}; }
    static EventTarget any_label(std::string label) {
        return {TargetKind::any_label, std::move(label)};
    }
    static EventTarget window(std::string label) { return {TargetKind::window, std::move(label)}; }
    static EventTarget webview(std::string label) {
        return {TargetKind::webview, std::move(label)};
    }
    static EventTarget webview_window(std::string label) {
        return {TargetKind::webview_window, std::move(label)};
    }

    bool operator==(const EventTarget&) const = default;
};

// {"kind": …, "label": …}, kind first; no label for any and app.
nlohmann::ordered_json target_json(const EventTarget& target);

// Which listeners an emit reaches, judged by each listener's own target.
class EventFilter {
public:
    // Every listener, whatever its target (an emit to all).
    static EventFilter everyone();
    // An emit to `target`: for any, everyone; otherwise a listener of kind
    // any, or one that the target names (an any-label target names every
    // kind with its label; window, webview and webview-window targets name
    // their own kind and any-label with their label; app names app).
    static EventFilter to(EventTarget target);
    // Events about a window: listeners of kind any, or window or
    // webview-window with the window's label.
    static EventFilter window_scoped(std::string window_label);
    // Events about a web view that is not a window's content: listeners of
    // kind any, or webview or webview-window with its label.
    static EventFilter webview_scoped(std::string webview_label);

    bool passes(const EventTarget& listener) const;

private:
    enum class Rule { everyone, target, window_scoped, webview_scoped };
    EventFilter(Rule rule, EventTarget target) : rule_(rule), target_(std::move(target)) {}

    Rule rule_;
    EventTarget target_;
};

// A payload as it goes into emit scripts: JSON text that any script can
// embed (see script_json). A missing payload is null.
class EventPayload {
public:
    EventPayload() : json_("null") {}
    explicit EventPayload(const nlohmann::json& value);
    explicit EventPayload(const nlohmann::ordered_json& value);

    const std::string& json() const noexcept { return json_; }

private:
    std::string json_;
};

namespace args {

// An event name: a string that is_valid_event_name accepts.
template <>
struct Decoder<EventName> {
    static Result<EventName> decode(const Json& value);
};

// {"kind": "...", "label": "..."}: the label is read for the four kinds that
// have one and ignored for any and app; other members are ignored.
template <>
struct Decoder<EventTarget> {
    static Result<EventTarget> decode(const Json& value);
};

}  // namespace args
}  // namespace vireo::bridge
