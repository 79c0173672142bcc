#pragma once
// The one decision every call from the page passes: the invoke key, the
// access tables, and the hand-over to the command group or the application's
// router.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vireo/access/authority.hpp"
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

// The window a web view sits in; nothing when it is gone.
using WindowOfWebview = std::function<std::optional<std::string>(std::string_view webview_label)>;

// Receives one diagnostic line, without its line end.
using DiagnosticSink = std::function<void(std::string_view line)>;

// The line written when an invocation carries the wrong invoke key. It names
// neither key.
inline constexpr std::string_view kInvokeKeyMismatchLine =
    "invoke key mismatch: an invocation was dropped without an answer";

// Reports invocations dropped for a wrong invoke key, one line per burst
// rather than one per invocation: the first drop is reported at once; drops
// within a second of the last line are counted, and the next drop a second
// or more after it writes one line with that count (itself included).
// Usable from any thread.
class InvokeKeyMismatchLog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // `sink` empty: standard error.
    explicit InvokeKeyMismatchLog(DiagnosticSink sink = {},
                                  Clock clock = &std::chrono::steady_clock::now);
    void dropped();

    static constexpr std::chrono::seconds kInterval{1};
    // The line for `count` drops: kInvokeKeyMismatchLine for one.
    static std::string line(std::uint64_t count);

private:
    DiagnosticSink sink_;
    Clock clock_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_line_;
    std::uint64_t pending_ = 0;
};

struct DispatchEnvironment {
    std::string_view invoke_key;  // this run's key
    const Authority& authority;
    const url::Url& base_url;  // what origins are classified against
    std::span<const std::string> extra_schemes = {};
    WindowOfWebview window_of;
    GroupLookup find_group;
    Router router;
    DiagnosticSink diagnostics;  // empty: standard error
    // When set, wrong-key drops are reported here instead of one line each
    // to `diagnostics`.
    InvokeKeyMismatchLog* mismatch_log = nullptr;
};

enum class DispatchOutcome {
    dropped,            // invoke key mismatch: no answer at all
    not_allowed,        // "Command {key} not allowed by ACL"
    group_not_found,    // "plugin {group} not found"
    command_not_found,  // "Command {name} not found"
    handed_over,        // a handler took the invocation
};

// Compares invoke keys in time that depends only on their lengths.
bool invoke_key_matches(std::string_view expected, std::string_view given);

// A command key cut into its parts: "plugin:" + group + "|" + command for a
// prefixed key (further "|" pieces are ignored; no bar gives an empty
// command), or the whole key for a bare one.
struct SplitKey {
    bool prefixed = false;
    std::string_view group;
    std::string_view command;  // the whole key when bare
};
SplitKey split_command_key(std::string_view key);

// Classifies the origin, checks the invoke key, resolves access under the
// authority's lock, and hands the invocation to its group or to the router.
// Every path ends in exactly one of: nothing at all (wrong invoke key), one
// failure answer on the invocation's responder, or a handler that took the
// invocation. The channel data fetch command skips the access tables but not
// the invoke key. A handler that throws is answered with the exception's text.
DispatchOutcome authorize_and_dispatch(bridge::Invocation invocation,
                                       const DispatchEnvironment& env);

}  // namespace vireo::access
