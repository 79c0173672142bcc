#pragma once
// The one decision every call from the page passes: the access tables, and
// the hand-over to the command group or the application's router.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vireo/access/authority.hpp"
#include "vireo/bridge/access_gate.hpp"
#include "vireo/bridge/invocation.hpp"
#include "vireo/url/url.hpp"

namespace vireo::access {

// The application's own commands (bare keys) are admitted only for local
// pages in this window.
inline constexpr std::string_view kAppCommandWindow = "main";

// A command group's handler. It returns false, and leaves the invocation
// untouched, when it has no command of that name; when it returns true it has
// taken the invocation and answers it itself, now or later.
using GroupHandler = std::function<bool(std::string_view command, bridge::Invocation&)>;

// The application's router: same contract as a group handler, for bare keys.
using Router = std::function<bool(bridge::Invocation&)>;

// Registered groups by name; null when there is no such group. The channel
// data fetch command reaches its handler this way, as the command "fetch" of
// the group named by brand::kChannelGroup.
using GroupLookup = std::function<const GroupHandler*(std::string_view group)>;

// The most bytes a call to a group may carry when it sets a limit of its own
// (0 for none: the transport's limit holds).
using GroupBodyLimit = std::function<std::size_t(std::string_view group)>;

// The window a web view sits in; nothing when it is gone.
using WindowOfWebview = std::function<std::optional<std::string>(std::string_view webview_label)>;

// What authorization and dispatch need, built once by the application. The
// invoke key is not among it: each transport compares it once, before the
// body of a call is read, and a call without it never gets here.
struct DispatchEnvironment {
    const Authority& authority;
    const url::Url& base_url;  // what origins are classified against
    std::span<const std::string> extra_schemes = {};
    WindowOfWebview window_of;
    GroupLookup find_group;
    Router router;
    GroupBodyLimit body_limit_of = {};
};

enum class DispatchOutcome {
    not_allowed,        // "Command {key} not allowed by ACL"
    group_not_found,    // "plugin {group} not found"
    command_not_found,  // "Command {name} not found"
    handed_over,        // a handler took the invocation
};

// A command key cut into its parts: "plugin:" + group + "|" + command for a
// prefixed key (further "|" pieces are ignored; no bar gives an empty
// command), or the whole key for a bare one.
struct SplitKey {
    bool prefixed = false;
    std::string_view group;
    std::string_view command;  // the whole key when bare
};
SplitKey split_command_key(std::string_view key);

// Classifies the origin, resolves access under the authority's lock, and
// hands the invocation to its group or to the router. Every path ends in
// exactly one of: one failure answer on the invocation's responder, or a
// handler that took the invocation. The channel data fetch command skips the
// access tables. A handler that throws is answered with the exception's text.
DispatchOutcome authorize_and_dispatch(bridge::Invocation invocation,
                                       const DispatchEnvironment& env);

// "Command {key} not allowed by ACL".
std::string not_allowed_text(std::string_view key);

// Whether a page of `origin` in web view `webview_label` can make any call at
// all: a local page always can, a remote one only when some entry of the
// access tables admits it there.
bool origin_admitted(const url::Url& origin, std::string_view webview_label,
                     const DispatchEnvironment& env);

// The access refusal authorize_and_dispatch would answer for a call of `key`
// from `origin` in that web view, decided from these alone so that a
// transport can answer it before it reads the call's body; nothing when the
// call gets past the access tables. The channel data fetch, exempt from the
// tables, is refused here only when origin_admitted is false: no page of such
// an origin can have opened a channel in that web view.
std::optional<std::string> refusal_before_body(std::string_view key, const url::Url& origin,
                                               std::string_view webview_label,
                                               const DispatchEnvironment& env);

// The two checks above as the transports take them (they know nothing of
// the access tables).
bridge::AccessGate access_gate(const DispatchEnvironment& env);

}  // namespace vireo::access
