#pragma once
// The scripts the application evaluates in a page for events: the listen
// script, which records a listener in the page's listener registry, and the
// emit script, which hands one event to the page's dispatch function.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vireo/bridge/events.hpp"

namespace vireo::bridge {

// Page globals shared with the page scripts (event.js, event_dispatch.js).
inline constexpr std::string_view kListenerRegistryGlobal =
    "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view kEventDispatchGlobal =
    "__internal_unstable_listeners_function_id__";

// The JSON text of `value`, safe to embed in a script: text that is not
// UTF-8 becomes U+FFFD (as in every answer), and U+2028 and U+2029 are
// written as escapes so that no engine can take them for line ends.
std::string script_json(const nlohmann::json& value);
std::string script_json(const nlohmann::ordered_json& value);

// Defines, in the page, listener `id` of `event` as {target, handlerId}
// (configurable, read-only), creating the registry and the event's object,
// both prototype-less and read-only, when they are missing.
std::string listen_script(const EventName& event, std::uint32_t id, const EventTarget& target,
                          std::uint32_t handler);

// Calls the page's dispatch function, if there is one, with
// {event, payload}, the ids and the origin of the page the listeners came
// from (see origin_json: the dispatch function drops an event meant for
// another origin). The payload is embedded as its JSON text,
// or through JSON.parse when that reads it differently or faster: an
// object or array above the callback threshold, or any text holding
// "__proto__" (which an object literal would take as the prototype rather
// than as a member).
std::string emit_script(const EventName& event, const EventPayload& payload,
                        std::span<const std::uint32_t> ids, std::string_view origin);

}  // namespace vireo::bridge
