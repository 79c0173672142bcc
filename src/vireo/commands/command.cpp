/*
 * Runs table commands and sees that each call gets an answer. Table::dispatch finds the row, moves
 * the invocation into a Call and runs it at once or as a spawned task. The function's Outcome then
 * becomes the response in Call::finish, unless the command took the answer to give it later. The
 * handler functions at the end wrap a shared table for the application to call.
 */
#include "vireo/commands/command.hpp"

#include <exception>

namespace vireo::commands {

std::string dropped_answer_text(std::string_view command) {
    return "Command " + std::string(command) + " ended without an answer";
}

Answer::Answer(bridge::Responder responder, std::string_view command)
    : responder_(std::move(responder)) {
    responder_.if_dropped(bridge::Response::error_message(dropped_answer_text(command)));
}

bridge::Response Outcome::to_response() && {
    if (auto* json = std::get_if<Json>(&value_)) return bridge::Response::ok(*json);
    if (auto* bytes = std::get_if<Bytes>(&value_))
        return bridge::Response::ok_bytes(std::move(*bytes));
    if (auto* error = std::get_if<Error>(&value_))
        return bridge::Response::error_message(error->message);
    if (auto* text = std::get_if<JsonText>(&value_))
        return bridge::Response::ok_json_text(std::move(text->text));
    if (auto* response = std::get_if<bridge::Response>(&value_)) return std::move(*response);
    // Reached for Later, which holds nothing to send; Call::finish returns before converting such
    // an outcome.
    return bridge::Response::error_message("no answer");
}

// The responder is read from the member invocation_, since the parameter has been moved from by
// then. This relies on invocation_ being declared before answer_.
Call::Call(shell::App& app, std::string_view command, bridge::Invocation invocation)
    : app_(&app),
      command_(command),
      invocation_(std::move(invocation)),
      answer_(invocation_.responder, command) {}

void Call::finish(Outcome outcome) {
    if (outcome.later()) return;
    answer_.respond(std::move(outcome).to_response());
}

namespace {

// The firewall of every command: whatever it throws becomes its failure.
void execute(const Command& command, Call& call) noexcept {
    try {
        call.finish(command.run(call));
    } catch (const std::exception& error) {
        // If the command had already answered before throwing, this failure changes nothing,
        // because the first answer counts.
        call.later().fail(error.what());
    } catch (...) {
        call.later().fail("Command " + std::string(command.name) + " failed");
    }
}

}  // namespace

Table::Table(std::initializer_list<Command> commands) : Table(std::vector<Command>(commands)) {}

Table::Table(std::vector<Command> commands) : commands_(std::move(commands)) {
    // emplace keeps the first entry, so of two rows with the same name only the earlier is found,
    // though names() lists both. The keys are views, so the text behind each name must outlive the
    // table.
    for (std::size_t i = 0; i < commands_.size(); ++i) index_.emplace(commands_[i].name, i);
}

const Command* Table::find(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : &commands_[found->second];
}

std::vector<std::string_view> Table::names() const {
    std::vector<std::string_view> names;
    names.reserve(commands_.size());
    for (const auto& command : commands_) names.push_back(command.name);
    return names;
}

bool Table::dispatch(shell::App& app, std::string_view name, bridge::Invocation& invocation) const {
    // The lookup comes before any move, which leaves the invocation intact when the name is
    // unknown. It is also the last use of name, which may refer to text inside that invocation, as
    // it does from invoke_handler.
    const Command* command = find(name);
    if (command == nullptr) return false;
    if (command->runs_on == RunsOn::main) {
        Call call(app, command->name, std::move(invocation));
        execute(*command, call);
        return true;
    }
    // The task owns the call: if the pool drops it unrun, the call's answer
    // handle goes with it and the dropped-answer failure goes out.
    auto call = std::make_shared<Call>(app, command->name, std::move(invocation));
    // The task holds a plain pointer to the row, so the table must outlive it.
    app.platform().spawn([command, call] { execute(*command, *call); });
    return true;
}

// The handler shares ownership of the table but only refers to the application, which must outlive
// it.
access::GroupHandler group_handler(shell::App& app, std::shared_ptr<const Table> table) {
    return
        [&app, table = std::move(table)](std::string_view command, bridge::Invocation& invocation) {
            return table->dispatch(app, command, invocation);
        };
}

void register_group(shell::App& app, std::string name, Table table, std::size_t body_limit) {
    app.register_group(std::move(name),
                       group_handler(app, std::make_shared<const Table>(std::move(table))),
                       body_limit);
}

shell::InvokeHandler invoke_handler(Table table) {
    return [table = std::make_shared<const Table>(std::move(table))](
               shell::App& app, bridge::Invocation& invocation) {
        return table->dispatch(app, invocation.command, invocation);
    };
}

}  // namespace vireo::commands
