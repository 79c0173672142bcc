/*
 * Checks event names, decides which listeners an emit reaches, and converts names and targets from
 * and to JSON. One table of kind names serves both directions, so a target written by target_json
 * can be read back by its decoder. An EventFilter is built once for an emit and then asked about
 * each listener's own target. Decoded names go through EventName::make, so page input meets the
 * same rule as names made by the application.
 */
#include "vireo/bridge/events.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <climits>
#include <cstddef>

#include "vireo/bridge/event_scripts.hpp"

namespace vireo::bridge {
namespace {

// The alphabetic property does not cover digits, so the three number categories are tested as
// well: a superscript two (U+00B2) passes as an other number, while a space or a full stop fails.
bool is_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(c)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

struct KindName {
    TargetKind kind;
    std::string_view name;
};

// A new TargetKind needs a row here: without one, kind_name returns empty text and the decoder
// rejects the name. Matching is case-sensitive, so `window` is unknown.
constexpr std::array<KindName, 6> kKindNames{{
    {TargetKind::any, "Any"},
    {TargetKind::any_label, "AnyLabel"},
    {TargetKind::app, "App"},
    {TargetKind::window, "Window"},
    {TargetKind::webview, "Webview"},
    {TargetKind::webview_window, "WebviewWindow"},
}};

// Listeners that an emit to the labelled target `to` reaches besides those
// of kind any.
bool named_by(const EventTarget& to, const EventTarget& listener) {
    // App targets carry no label, so they are settled before labels are compared.
    if (to.kind == TargetKind::app) return listener.kind == TargetKind::app;
    if (listener.label != to.label) return false;
    switch (to.kind) {
        case TargetKind::any_label:
            // The kind still matters after equal labels: an app listener's empty label would
            // otherwise match an empty label in the target.
            return kind_has_label(listener.kind);
        case TargetKind::window:
        case TargetKind::webview:
        case TargetKind::webview_window:
            return listener.kind == TargetKind::any_label || listener.kind == to.kind;
        case TargetKind::any:
        case TargetKind::app:
            break;
    }
    return false;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
    // U8_NEXT works with 32-bit signed offsets, so a longer name is refused before its size is
    // narrowed.
    if (name.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // Moves i past a whole code point, and sets c negative when the bytes are malformed.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        if (c == '-' || c == '/' || c == ':' || c == '_') continue;
        if (!is_alphanumeric(c)) return false;
    }
    return true;
}

Result<EventName> EventName::make(std::string text) {
    if (!is_valid_event_name(text)) return make_error(std::string(kInvalidEventNameText));
    return EventName(std::move(text));
}

std::string_view kind_name(TargetKind kind) {
    for (const auto& entry : kKindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return {};
}

bool kind_has_label(TargetKind kind) { return kind != TargetKind::any && kind != TargetKind::app; }

nlohmann::ordered_json target_json(const EventTarget& target) {
    nlohmann::ordered_json out;
    out["kind"] = kind_name(target.kind);
    if (kind_has_label(target.kind)) out["label"] = target.label;
    return out;
}

EventFilter EventFilter::everyone() { return {Rule::everyone, {}}; }

EventFilter EventFilter::to(EventTarget target) {
    // An any target must become the everyone rule here, since named_by returns false for it.
    if (target.kind == TargetKind::any) return everyone();
    return {Rule::target, std::move(target)};
}

EventFilter EventFilter::window_scoped(std::string window_label) {
    // The target only carries the label; passes never looks at its kind under this rule or the
    // webview one.
    return {Rule::window_scoped, EventTarget::window(std::move(window_label))};
}

EventFilter EventFilter::webview_scoped(std::string webview_label) {
    return {Rule::webview_scoped, EventTarget::webview(std::move(webview_label))};
}

// The scoped rules differ from an emit to the same label. For `main`, window_scoped accepts Window
// and WebviewWindow listeners but not AnyLabel, while to(window) accepts Window and AnyLabel but
// not WebviewWindow.
bool EventFilter::passes(const EventTarget& listener) const {
    if (rule_ == Rule::everyone || listener.kind == TargetKind::any) return true;
    switch (rule_) {
        case Rule::target:
            return named_by(target_, listener);
        case Rule::window_scoped:
            return (listener.kind == TargetKind::window ||
                    listener.kind == TargetKind::webview_window) &&
                   listener.label == target_.label;
        case Rule::webview_scoped:
            return (listener.kind == TargetKind::webview ||
                    listener.kind == TargetKind::webview_window) &&
                   listener.label == target_.label;
        case Rule::everyone:
            break;
    }
    return false;
}

// The value is serialised once, at construction, so the same text can serve several emit scripts.
EventPayload::EventPayload(const nlohmann::json& value) : json_(script_json(value)) {}
EventPayload::EventPayload(const nlohmann::ordered_json& value) : json_(script_json(value)) {}

namespace args {

Result<EventName> Decoder<EventName>::decode(const Json& value) {
    auto text = Decoder<std::string>::decode(value);
    if (!text) return std::move(text).error();
    return EventName::make(std::move(text).value());
}

Result<EventTarget> Decoder<EventTarget>::decode(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "adjacently tagged enum EventTarget");
    auto kind_member = value.find("kind");
    if (kind_member == value.end()) return missing_field("kind");
    // get_ref throws on a value of another type, so the type is checked first.
    if (!kind_member->is_string()) return invalid_type(*kind_member, "variant identifier");
    const auto& kind_text = kind_member->get_ref<const std::string&>();

    const KindName* kind = nullptr;
    for (const auto& entry : kKindNames) {
        if (entry.name == kind_text) kind = &entry;
    }
    if (kind == nullptr) {
        std::string message = "unknown variant `" + kind_text + "`, expected one of ";
        for (std::size_t i = 0; i < kKindNames.size(); ++i) {
            if (i > 0) message += ", ";
            message += "`";
            message += kKindNames[i].name;
            message += "`";
        }
        return make_error(std::move(message));
    }

    EventTarget target{kind->kind, {}};
    // `{"kind":"App","label":5}` decodes to an app target because its label is never looked at;
    // for a labelled kind, a label that cannot be read fails the whole decode.
    if (kind_has_label(kind->kind)) {
        auto label = field<std::string>(value, "label");
        if (!label) return std::move(label).error();
        target.label = std::move(label).value();
    }
    return target;
}

}  // namespace args
}  // namespace vireo::bridge
