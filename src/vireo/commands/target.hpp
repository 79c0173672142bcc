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

// The `label` argument; empty when absent, null or empty (the caller's own).
inline Result<std::string> read_label(const Call& call) {
    auto label = call.arg<std::optional<std::string>>("label");
    if (!label) return std::move(label).error();
    return std::move(label).value().value_or(std::string());
}

// Asks the main thread for `query(entry)` on the entry labelled `label`, and
// has the answer given there. `query` gives an OrderedJson or a Result of
// one; `present` says whether the entry has what the group looks for, and
// `not_found` is the failure when it has not.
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
    struct Pending {
        Answer answer;
        Pending(Answer a) : answer(std::move(a)) {}
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        ~Pending() {
            if (!answer.answered()) answer.fail(shell::kReceiveFailedText);
        }
    };
    auto pending = std::make_shared<Pending>(call.later());
    const bool sent = call.app().with_window(
        std::move(label),
        [pending, not_found = std::string(not_found), present = std::move(present),
         query = std::move(query)](shell::WindowEntry* entry) mutable {
            if (entry == nullptr || !present(*entry)) {
                pending->answer.fail(not_found);
                return;
            }
            Result<OrderedJson> value(query(*entry));
            pending->answer.respond(value ? Outcome(std::move(value).value()).to_response()
                                          : Outcome(std::move(value).error()).to_response());
        });
    if (!sent) pending->answer.fail(shell::kSendFailedText);
    return Later{};
}

}  // namespace vireo::commands::target
