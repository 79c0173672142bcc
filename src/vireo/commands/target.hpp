#pragma once
// What the window and webview groups share: the target label argument, the
// question to the main thread about one window, and the physical shapes of
// their results.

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

// Asks the main thread for `query(entry)` on the entry labelled `label`.
// `query` gives an OrderedJson or a Result of one; `present` says whether the
// entry has what the group looks for, and `not_found` is the failure when it
// has not.
template <class Present, class Query>
Outcome ask(const Call& call, std::string label, std::string_view not_found, Present present,
            Query query) {
    auto answer =
        call.app().ask_window(std::move(label),
                              [present = std::move(present), query = std::move(query)](
                                  shell::WindowEntry& entry) -> std::optional<Result<OrderedJson>> {
                                  if (!present(entry)) return std::nullopt;
                                  return Result<OrderedJson>(query(entry));
                              });
    if (!answer) return std::move(answer).error();
    auto found = std::move(answer).value();
    if (!found || !*found) return make_error(std::string(not_found));
    Result<OrderedJson> value = std::move(**found);
    if (!value) return std::move(value).error();
    return std::move(value).value();
}

}  // namespace vireo::commands::target
