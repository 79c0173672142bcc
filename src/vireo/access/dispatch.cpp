#include "vireo/access/dispatch.hpp"

#include <exception>
#include <string>
#include <utility>

#include "vireo/access/origin.hpp"
#include "vireo/brand.hpp"

namespace vireo::access {

namespace {

DispatchOutcome refuse(const bridge::Responder& responder, DispatchOutcome outcome,
                       const std::string& text) {
    responder.respond(bridge::Response::error_message(text));
    return outcome;
}

std::string not_allowed_text(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

}  // namespace

SplitKey split_command_key(std::string_view key) {
    if (!key.starts_with(kCommandKeyPrefix)) return {false, {}, key};
    std::string_view rest = key.substr(kCommandKeyPrefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return {true, rest, {}};
    std::string_view command = rest.substr(bar + 1);
    command = command.substr(0, command.find('|'));
    return {true, rest.substr(0, bar), command};
}

DispatchOutcome authorize_and_dispatch(bridge::Invocation invocation,
                                       const DispatchEnvironment& env) {
    // Failure answers go through this copy: it shares its one-shot state with
    // the invocation's responder, so it still works after a handler has
    // taken the invocation, and a second answer is ignored.
    const bridge::Responder responder = invocation.responder;

    const OriginKind origin = classify_origin(invocation.origin, env.base_url, env.extra_schemes);

    const std::string_view key = invocation.command;
    std::optional<std::string> window;
    std::optional<std::vector<ResolvedEntry>> admitted;
    {
        const auto locked = env.authority.lock();
        window = env.window_of ? env.window_of(invocation.webview_label) : std::nullopt;
        admitted = locked.resolve_access(key, window, invocation.webview_label, origin);
    }

    const SplitKey split = split_command_key(key);
    const bool acl_exempt = key == brand::kChannelFetchCommand;

    if (!acl_exempt) {
        const bool allowed = split.prefixed ? admitted.has_value()
                                            : origin.is_local() && window == kAppCommandWindow;
        if (!allowed) return refuse(responder, DispatchOutcome::not_allowed, not_allowed_text(key));
    }

    // Copies: the handler may move the command key out of the invocation.
    const std::string group(split.group);
    const std::string name(split.command);
    try {
        if (split.prefixed) {
            const GroupHandler* handler = env.find_group ? env.find_group(group) : nullptr;
            if (handler == nullptr || !*handler) {
                return refuse(responder, DispatchOutcome::group_not_found,
                              "plugin " + group + " not found");
            }
            if (!(*handler)(name, invocation)) {
                return refuse(responder, DispatchOutcome::command_not_found,
                              command_not_found_text(name));
            }
            return DispatchOutcome::handed_over;
        }
        if (!env.router || !env.router(invocation)) {
            return refuse(responder, DispatchOutcome::command_not_found,
                          command_not_found_text(name));
        }
        return DispatchOutcome::handed_over;
    } catch (const std::exception& e) {
        responder.respond(bridge::Response::error_message(e.what()));
    } catch (...) {
        responder.respond(bridge::Response::error_message("command failed"));
    }
    return DispatchOutcome::handed_over;
}

}  // namespace vireo::access
