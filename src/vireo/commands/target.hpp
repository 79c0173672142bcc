#pragma once
// What the window and webview groups share: the target label argument, the
// question to the main thread about one window, and the physical shapes of
// their results.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vireo/commands/command.hpp"

namespace vireo::commands::target {

inline OrderedJson size_json(PhysicalSize size) {
    return OrderedJson{{"width", size.width}, {"height", size.height}};
}

inline OrderedJson position_json(PhysicalPosition position) {
    return OrderedJson{{"x", position.x}, {"y", position.y}};
}

// What a query gave, as the call's outcome: an ordered value keeps its
// order.
template <class Value>
Outcome outcome_of(Value value) {
    if constexpr (std::is_same_v<Value, Result<OrderedJson>>) {
        if (!value) return std::move(value).error();
        return std::move(value).value();
    } else {
        return Outcome(std::move(value));
    }
}

// The `label` argument; empty when absent, null or empty (the caller's own).
inline Result<std::string> read_label(const Call& call) {
    auto label = call.arg<std::optional<std::string>>("label");
    if (!label) return std::move(label).error();
    return std::move(label).value().value_or(std::string());
}

inline constexpr std::string_view kWindowNotFound = "window not found";

// The window a label names; the caller's own for an empty one.
inline Result<std::string> resolve_window(const Call& call, std::string label) {
    if (!label.empty()) return label;
    auto own = call.app().window_of(call.webview_label());
    if (!own) return make_error(std::string(kWindowNotFound));
    return std::move(*own);
}

// The one way a command asks the main thread about a window: has
// `query(entry)` run there on the entry labelled `label`, and the call
// answered there with what it gives (an OrderedJson, a Json, or a Result of
// either or of void, which answers null). `present` says whether the entry
// has what the group looks for, and `not_found` is the failure when it has
// not.
//
// The worker does not wait for the main thread and carry the answer back:
// that would cost two more thread hops per call, as much as the rest of a
// query. The failures are those of a question asked and waited for: the
// send failure when the loop can no longer be reached, the receive failure
// when the question was dropped unanswered (the loop ended with it queued,
// or the query threw).
template <class Present, class Query>
Outcome ask(const Call& call, std::string label, std::string_view not_found, Present present,
            Query query) {
    Answer answer = call.later();
    answer.fail_if_dropped(shell::kReceiveFailedText);
    const bool sent = call.app().with_window(
        std::move(label), [answer, not_found = std::string(not_found), present = std::move(present),
                           query = std::move(query)](shell::WindowEntry* entry) mutable {
            if (entry == nullptr || !present(*entry)) {
                answer.fail(not_found);
                return;
            }
            answer.respond(outcome_of(query(*entry)).to_response());
        });
    if (!sent) answer.fail(shell::kSendFailedText);
    return Later{};
}

// The same, for any entry the label names.
template <class Query>
Outcome ask(const Call& call, std::string label, std::string_view not_found, Query query) {
    return ask(
        call, std::move(label), not_found, [](const shell::WindowEntry&) { return true; },
        std::move(query));
}

}  // namespace vireo::commands::target
