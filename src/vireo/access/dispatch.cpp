#include "vireo/access/dispatch.hpp"

#include <exception>
#include <string>
#include <utility>

#include "vireo/access/origin.hpp"
#include "vireo/base/stderr_line.hpp"
#include "vireo/brand.hpp"
#include "vireo/bridge/ipc_request.hpp"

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

InvokeKeyMismatchLog::InvokeKeyMismatchLog(DiagnosticSink sink, Clock clock)
    : sink_(std::move(sink)), clock_(std::move(clock)) {}

std::string InvokeKeyMismatchLog::line(std::uint64_t count) {
    if (count == 1) return std::string(kInvokeKeyMismatchLine);
    return "invoke key mismatch: " + std::to_string(count) +
           " invocations were dropped without an answer";
}

void InvokeKeyMismatchLog::dropped() {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        ++pending_;
        const auto now = clock_();
        if (last_line_ && now - *last_line_ < kInterval) return;
        last_line_ = now;
        text = line(std::exchange(pending_, 0));
    }
    if (sink_) {
        sink_(text);
    } else {
        write_stderr_line(text);
    }
}

bool invoke_key_matches(std::string_view expected, std::string_view given) {
    return bridge::invoke_key_matches(expected, given);
}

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

    if (!invoke_key_matches(env.invoke_key, invocation.invoke_key)) {
        if (env.mismatch_log) {
            env.mismatch_log->dropped();
        } else if (env.diagnostics) {
            env.diagnostics(kInvokeKeyMismatchLine);
        } else {
            write_stderr_line(kInvokeKeyMismatchLine);
        }
        return DispatchOutcome::dropped;
    }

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
