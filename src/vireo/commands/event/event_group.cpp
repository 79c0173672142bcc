// The event group: pages listen to, unlisten and emit events. All four run
// on a worker; the scripts they need reach the page through the main thread.

#include <optional>

#include "vireo/bridge/events.hpp"
#include "vireo/commands/groups.hpp"

namespace vireo::commands {

namespace {

using bridge::EventName;
using bridge::EventPayload;
using bridge::EventTarget;

// An optional that comes back empty is no failure: it turns into a default-constructed
// EventPayload, so a page may emit an event with no data. The commands that emit get an error from
// here only when the argument itself could not be read.
Result<EventPayload> payload_of(const Call& call) {
    auto payload = call.arg<std::optional<Json>>("payload");
    if (!payload) return std::move(payload).error();
    // The first star opens the Result, the second the optional inside it.
    return *payload ? EventPayload(**payload) : EventPayload();
}

}  // namespace

// Each handler reads its arguments one by one and returns the first failure, so the reading order
// decides which error a page sees when several arguments are wrong.
Table event_group() {
    return {
        {"listen", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto event = call.arg<EventName>("event");
             if (!event) return std::move(event).error();
             auto target = call.arg<EventTarget>("target");
             if (!target) return std::move(target).error();
             auto handler = call.arg<std::uint32_t>("handler");
             if (!handler) return std::move(handler).error();
             // The label and origin are taken from the call and not from arguments, so a listener
             // is entered under the web view that asked for it.
             return call.app().listeners().listen(
                 call.webview_label(), bridge::page_origin(call.invocation().origin), *event,
                 *target, *handler, call.app().bound_evaluator());
         }},
        {"unlisten", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto event = call.arg<EventName>("event");
             if (!event) return std::move(event).error();
             auto id = call.arg<std::uint32_t>("eventId");
             if (!id) return std::move(id).error();
             call.app().listeners().unlisten(event->text(), *id);
             return nullptr;
         }},
        {"emit", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto event = call.arg<EventName>("event");
             if (!event) return std::move(event).error();
             auto payload = payload_of(call);
             if (!payload) return std::move(payload).error();
             return call.app().emit(*event, *payload);
         }},
        {"emit_to", RunsOn::worker,
         [](Call& call) -> Outcome {
             // The target is read before the event here, the reverse of listen, so a call with
             // both wrong reports the target.
             auto target = call.arg<EventTarget>("target");
             if (!target) return std::move(target).error();
             auto event = call.arg<EventName>("event");
             if (!event) return std::move(event).error();
             auto payload = payload_of(call);
             if (!payload) return std::move(payload).error();
             return call.app().emit_to(*target, *event, *payload);
         }},
    };
}

}  // namespace vireo::commands
