/*
 * Decides whether a call from a page may run and hands admitted calls to a command group or the
 * application's router. The origin is classified first, then the key is checked under the
 * authority's lock, and the handler runs after that lock is released. The same key check backs the
 * early refusal that transports request through the access gate before reading a body. Both routes
 * share the environment, which supplies the authority, the web view lookup and the handlers.
 */
#include "vireo/access/dispatch.hpp"

#include <exception>
#include <string>
#include <utility>

#include "vireo/access/origin.hpp"
#include "vireo/brand.hpp"

namespace vireo::access {

namespace {

// Answers and passes `outcome` back, so a caller can refuse in a single return statement.
DispatchOutcome refuse(const bridge::Responder& responder, DispatchOutcome outcome,
                       const std::string& text) {
    responder.respond(bridge::Response::error_message(text));
    return outcome;
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

// Whether a call of `key` gets past the access tables; read under the
// authority's lock. Bare keys are the application's own commands: local
// pages in its window only.
bool key_admitted(const Authority::Locked& locked, std::string_view key,
                  const std::optional<std::string>& window, std::string_view webview_label,
                  const OriginKind& origin) {
    if (key == brand::kChannelFetchCommand) return true;
    // An empty `window` compares unequal to the name, so a bare key from a web view that is gone
    // is refused.
    if (!split_command_key(key).prefixed) return origin.is_local() && window == kAppCommandWindow;
    return locked.resolve_access(key, window, webview_label, origin).has_value();
}

// Runs `window_of` while the caller holds the authority's lock, so the window and the table lookup
// belong to one locked step. Without a `window_of` callback no window is known, and bare keys are
// refused.
std::optional<std::string> window_under_lock(const DispatchEnvironment& env,
                                             std::string_view webview_label) {
    return env.window_of ? env.window_of(webview_label) : std::nullopt;
}

}  // namespace

std::string not_allowed_text(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

bool origin_admitted(const url::Url& origin, std::string_view webview_label,
                     const DispatchEnvironment& env) {
    const OriginKind kind = classify_origin(origin, env.base_url, env.extra_schemes);
    // Local pages are settled without taking the lock.
    if (kind.is_local()) return true;
    const auto locked = env.authority.lock();
    return locked.admits_origin(window_under_lock(env, webview_label), webview_label, kind);
}

std::optional<std::string> refusal_before_body(std::string_view key, const url::Url& origin,
                                               std::string_view webview_label,
                                               const DispatchEnvironment& env) {
    bool allowed = false;
    // Handled apart from other keys because key_admitted accepts this one unconditionally, and
    // ahead of the lock below because origin_admitted takes the lock itself.
    if (key == brand::kChannelFetchCommand) {
        allowed = origin_admitted(origin, webview_label, env);
    } else {
        const OriginKind kind = classify_origin(origin, env.base_url, env.extra_schemes);
        const auto locked = env.authority.lock();
        allowed =
            key_admitted(locked, key, window_under_lock(env, webview_label), webview_label, kind);
    }
    if (allowed) return std::nullopt;
    return not_allowed_text(key);
}

// The callbacks keep a reference to `env`, which must therefore outlive the gate and any copy of
// it.
bridge::AccessGate access_gate(const DispatchEnvironment& env) {
    bridge::AccessGate gate;
    gate.refusal = [&env](std::string_view key, const url::Url& origin,
                          std::string_view webview_label) {
        return refusal_before_body(key, origin, webview_label, env);
    };
    gate.admits_origin = [&env](const url::Url& origin, std::string_view webview_label) {
        return origin_admitted(origin, webview_label, env);
    };
    gate.body_limit = [&env](std::string_view key) -> std::size_t {
        const SplitKey split = split_command_key(key);
        // Zero means no limit of the group's own, which is also the answer for bare keys.
        if (!split.prefixed || !env.body_limit_of) return 0;
        return env.body_limit_of(split.group);
    };
    return gate;
}

// The parts are views into `key` and last only as long as its text. As an example,
// "plugin:fs|read|x" gives group "fs" and command "read", while "plugin:fs" gives group "fs" and
// an empty command.
SplitKey split_command_key(std::string_view key) {
    if (!key.starts_with(kCommandKeyPrefix)) return {false, {}, key};
    std::string_view rest = key.substr(kCommandKeyPrefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return {true, rest, {}};
    std::string_view command = rest.substr(bar + 1);
    // Without a second bar `find` returns npos, and `substr` then keeps the whole command.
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
    bool allowed = false;
    {
        // The inner block ends the lock before any handler runs, so a slow handler does not hold
        // it and one that needs the authority can lock it.
        const auto locked = env.authority.lock();
        allowed = key_admitted(locked, key, window_under_lock(env, invocation.webview_label),
                               invocation.webview_label, origin);
    }
    if (!allowed) return refuse(responder, DispatchOutcome::not_allowed, not_allowed_text(key));

    const SplitKey split = split_command_key(key);

    // Copies: the handler may move the command key out of the invocation.
    const std::string group(split.group);
    const std::string name(split.command);
    try {
        if (split.prefixed) {
            const GroupHandler* handler = env.find_group ? env.find_group(group) : nullptr;
            // An empty handler counts as a missing group; calling it would throw and answer with
            // that exception's text instead.
            if (handler == nullptr || !*handler) {
                return refuse(responder, DispatchOutcome::group_not_found,
                              "plugin " + group + " not found");
            }
            // False means the handler left the invocation untouched, so the answer is still owed
            // here.
            if (!(*handler)(name, invocation)) {
                return refuse(responder, DispatchOutcome::command_not_found,
                              command_not_found_text(name));
            }
            return DispatchOutcome::handed_over;
        }
        // A missing router is treated like one that does not know the command; for a bare key
        // `name` is the whole key.
        if (!env.router || !env.router(invocation)) {
            return refuse(responder, DispatchOutcome::command_not_found,
                          command_not_found_text(name));
        }
        return DispatchOutcome::handed_over;
    } catch (const std::exception& e) {
        // A handler may throw before or after answering. If it already answered, this response is
        // ignored; if not, the page gets the error rather than waiting without a reply. Either way
        // the outcome is `handed_over`.
        responder.respond(bridge::Response::error_message(e.what()));
    } catch (...) {
        responder.respond(bridge::Response::error_message("command failed"));
    }
    return DispatchOutcome::handed_over;
}

}  // namespace vireo::access
