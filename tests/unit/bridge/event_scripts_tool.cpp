// vireo-event-scripts: plays the event commands against one listener table
// and prints the scripts the table asks to evaluate, so that the page tests
// can run exactly what the C++ side writes.
//
// Reads a JSON array of steps on standard input and writes a JSON array with
// one result per step on standard output. A step is
//
//   {"op": "listen", "webview": "<label>", "origin"?: "<origin>",
//    "args": {"event", "target", "handler"}}
//   {"op": "unlisten", "args": {"event", "eventId"}}
//   {"op": "emit", "args": {"event", "payload"?}}
//   {"op": "emit_to", "args": {"target", "event", "payload"?}}
//   {"op": "close_held", "window": "<label>"}
//
// "args" is read as the command's payload would be. An emit may give
// "payloadHex" instead of a payload: the payload is then a JSON string made
// of those bytes, which need not be UTF-8. A result is {"scripts": [[label,
// script], ...]} plus "id" for a listen or "held" for close_held, or
// {"error": text} for a step that failed. A listen comes from a page of
// "origin", https://murmurlet.app (the page tests' own) when none is given.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/bridge/args.hpp"
#include "vireo/bridge/events.hpp"
#include "vireo/bridge/listener_table.hpp"
#include "vireo/bridge/shell_events.hpp"

namespace {

using vireo::Result;
using vireo::bridge::Json;
namespace args = vireo::bridge::args;
namespace bridge = vireo::bridge;

std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

Result<bridge::EventPayload> payload_of(const Json& step, std::string_view command) {
    if (auto hex = step.find("payloadHex"); hex != step.end()) {
        return bridge::EventPayload(Json(from_hex(hex->get<std::string>())));
    }
    auto payload = args::get<std::optional<Json>>(command, step.at("args"), "payload");
    if (!payload) return std::move(payload).error();
    if (!payload->has_value()) return bridge::EventPayload();
    return bridge::EventPayload(**payload);
}

Json run(bridge::ListenerTable& table, const Json& step) {
    Json scripts = Json::array();
    bridge::BoundScriptEvaluator evaluate = [&](std::string_view label, std::string_view,
                                                std::string script,
                                                bridge::ScriptDelivery) -> Result<void> {
        scripts.push_back(Json::array({std::string(label), std::move(script)}));
        return {};
    };
    auto fail = [](const vireo::Error& error) { return Json{{"error", error.message}}; };
    const std::string op = step.at("op").get<std::string>();
    const Json& body = step.contains("args") ? step.at("args") : Json::object();

    if (op == "listen") {
        auto event = args::get<bridge::EventName>(op, body, "event");
        if (!event) return fail(event.error());
        auto target = args::get<bridge::EventTarget>(op, body, "target");
        if (!target) return fail(target.error());
        auto handler = args::get<std::uint32_t>(op, body, "handler");
        if (!handler) return fail(handler.error());
        auto origin = args::get<std::optional<std::string>>(op, step, "origin");
        if (!origin) return fail(origin.error());
        auto id = table.listen(step.at("webview").get<std::string>(),
                               origin->value_or("https://murmurlet.app"), *event, *target, *handler,
                               evaluate);
        if (!id) return fail(id.error());
        return Json{{"scripts", scripts}, {"id", *id}};
    }
    if (op == "unlisten") {
        auto event = args::get<bridge::EventName>(op, body, "event");
        if (!event) return fail(event.error());
        auto id = args::get<std::uint32_t>(op, body, "eventId");
        if (!id) return fail(id.error());
        table.unlisten(event->text(), *id);
        return Json{{"scripts", scripts}};
    }
    if (op == "emit" || op == "emit_to") {
        auto filter = bridge::EventFilter::everyone();
        if (op == "emit_to") {
            auto target = args::get<bridge::EventTarget>(op, body, "target");
            if (!target) return fail(target.error());
            filter = bridge::EventFilter::to(*target);
        }
        auto event = args::get<bridge::EventName>(op, body, "event");
        if (!event) return fail(event.error());
        auto payload = payload_of(step, op);
        if (!payload) return fail(payload.error());
        auto emitted = table.emit(*event, filter, *payload, evaluate);
        if (!emitted) return fail(emitted.error());
        return Json{{"scripts", scripts}};
    }
    if (op == "close_held") {
        return Json{{"held", bridge::close_is_held(table, step.at("window").get<std::string>())}};
    }
    return Json{{"error", "unknown op " + op}};
}

}  // namespace

int main() {
    std::string input;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        input.append(buffer, n);
    const Json steps = Json::parse(input, nullptr, false);
    if (!steps.is_array()) {
        std::fputs("vireo-event-scripts: standard input must be a JSON array of steps\n", stderr);
        return 2;
    }
    bridge::ListenerTable table;
    Json results = Json::array();
    for (const auto& step : steps) results.push_back(run(table, step));
    // ASCII only, so that nothing between here and the test can mangle the
    // scripts' text.
    std::cout << results.dump(-1, ' ', true, Json::error_handler_t::strict) << '\n';
    return 0;
}
