#pragma once
// Commands as rows of a table: a name, where the command runs, and its
// function. One piece of code (this layer) turns a table into a group's
// handler or the application's invoke handler: lookup by name, arguments
// read with the command's name bound into every failure text, the result
// turned into the response, an exception firewall, and the guarantee that
// every call ends — a call whose answer is dropped is answered with a
// failure.
//
//   const commands::Table kTable{{
//       {"inner_size", RunsOn::worker, [](Call& call) -> Outcome {
//           auto label = call.arg<std::optional<std::string>>("label");
//           if (!label) return std::move(label).error();
//           ...
//           return Json{{"width", 760}, {"height", 168}};
//       }},
//   }};

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vireo/base/result.hpp"
#include "vireo/bridge/args.hpp"
#include "vireo/bridge/invocation.hpp"
#include "vireo/shell/app.hpp"

namespace vireo::commands {

using bridge::Bytes;
using bridge::Json;
// For results whose members go out in a fixed order.
using OrderedJson = nlohmann::ordered_json;

enum class RunsOn {
    main,    // within the invocation's handling, on the main thread
    worker,  // as a task on a worker thread; the handling returns at once
};

// The text a call is answered with when its answer was dropped: the command
// returned without answering and let go of every handle that could.
std::string dropped_answer_text(std::string_view command);

// An answer given later, from any thread: the call's responder, set up so
// that when its last copy goes unanswered the call is answered with the
// dropped-answer failure. Copies share one answer; the first one given counts.
class Answer {
public:
    Answer() = default;
    Answer(bridge::Responder responder, std::string_view command);

    void respond(bridge::Response response) const { responder_.respond(std::move(response)); }
    void ok(const Json& value) const { respond(bridge::Response::ok(value)); }
    void ok_bytes(Bytes bytes) const { respond(bridge::Response::ok_bytes(std::move(bytes))); }
    void fail(std::string_view message) const { respond(bridge::Response::error_message(message)); }
    bool answered() const { return responder_.used(); }
    // The failure that goes out, instead of the dropped-answer one, if the
    // answer is let go unanswered from now on.
    void fail_if_dropped(std::string_view message) const {
        responder_.if_dropped(bridge::Response::error_message(message));
    }

private:
    bridge::Responder responder_;
};

// What a command function gives back: a JSON value, raw bytes, a failure
// text, or `Later` when it has taken the answer with `Call::later()`.
struct Later {};

class Outcome {
public:
    Outcome(Json value) : value_(std::move(value)) {}
    Outcome(std::nullptr_t) : value_(Json(nullptr)) {}
    Outcome(Bytes bytes) : value_(std::move(bytes)) {}
    // Only an ordered value itself: anything else converts to Json.
    template <class T>
        requires std::same_as<std::remove_cvref_t<T>, OrderedJson>
    Outcome(T&& value) : value_(JsonText{bridge::Response::to_text(value)}) {}
    Outcome(Later later) : value_(later) {}
    Outcome(Error error) : value_(std::move(error)) {}
    // An answer the bridge has shaped already.
    Outcome(bridge::Response response) : value_(std::move(response)) {}
    // A fallible value: its JSON form, or its error.
    template <class T>
    Outcome(Result<T> result) : value_(Json(nullptr)) {
        if (!result) {
            value_ = std::move(result).error();
        } else if constexpr (!std::is_void_v<T>) {
            value_ = Json(std::move(result).value());
        }
    }

    bridge::Response to_response() &&;
    bool later() const { return std::holds_alternative<Later>(value_); }

private:
    struct JsonText {
        std::string text;
    };
    std::variant<Json, Bytes, Later, Error, JsonText, bridge::Response> value_;
};

// One call of a command: the invocation, and the command's name bound into
// every argument failure.
class Call {
public:
    Call(shell::App& app, std::string_view command, bridge::Invocation invocation);

    std::string_view command() const { return command_; }
    shell::App& app() const { return *app_; }
    const bridge::Invocation& invocation() const { return invocation_; }
    bridge::Invocation& invocation() { return invocation_; }
    // The web view that made the call.
    const std::string& webview_label() const { return invocation_.webview_label; }

    // The payload member `key`, or the whole argument failure text.
    template <class T>
    Result<T> arg(std::string_view key) const {
        return bridge::args::get<T>(command_, invocation_.body, key);
    }

    // Takes the answer out of the layer's hands; the command then returns
    // `Later` and answers through the handle (it must, or the dropped-answer
    // failure goes out when the last handle goes).
    Answer later() const { return answer_; }

    // Used by the layer.
    void finish(Outcome outcome);

private:
    shell::App* app_;
    std::string_view command_;  // the table's own text
    bridge::Invocation invocation_;
    Answer answer_;
};

using CommandFunction = std::function<Outcome(Call&)>;

struct Command {
    std::string_view name;
    RunsOn runs_on;
    CommandFunction run;
};

// A group's commands, looked up by name.
class Table {
public:
    Table(std::initializer_list<Command> commands);
    explicit Table(std::vector<Command> commands);

    const Command* find(std::string_view name) const;
    // Names in the order given.
    std::vector<std::string_view> names() const;

    // Runs the command `name` for `invocation`, on its thread; false (and
    // the invocation left as it was) when there is no such command.
    bool dispatch(shell::App& app, std::string_view name, bridge::Invocation& invocation) const;

private:
    std::vector<Command> commands_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

// The table as the handler of a group (commands named without the group).
access::GroupHandler group_handler(shell::App& app, std::shared_ptr<const Table> table);
// Registers the table as group `name` of the application.
void register_group(shell::App& app, std::string name, Table table, std::size_t body_limit = 0);
// The table as the application's invoke handler (bare command names).
shell::InvokeHandler invoke_handler(Table table);

}  // namespace vireo::commands
