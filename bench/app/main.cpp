// A bench and test application on the Vireo library: Murmurlet's context
// and capsule, with its page URL taken from the first argument and two
// commands of its own registered through the router:
//   echo    answers its payload as it came (JSON or raw bytes);
//   stream  { channel, count, size, binary } sends `count` messages of `size`
//           bytes over the channel from a worker thread, then ends it;
//   emit_events  { event, count, size } emits `count` events whose payload
//           is a JSON string of `size` bytes, to every listener, from a
//           worker thread;
//   tally   counts the calls that reached it and answers the new count: the
//           hostile-page tests tell from it whether a refused way in ran it;
//   hold    { ms, channel, value } waits `ms` on a worker thread, then sends
//           `value` and { pad, value } above the direct limit on the channel,
//           emits the event `held` with `value` to every listener and answers
//           `value`: an answer, messages and an event for a page that may be
//           gone by then.
//
// `vireo-bench-app URL --loop-stall` also times the UI main loop: a 5 ms
// ticker on it records the longest gap between two ticks, and SIGUSR2 makes
// the loop print `loop_stall <ms>` on stderr (the longest gap since the last
// read, or the gap still open) and start over. The hostile figures read it
// from outside: a page of another origin can call no command, and a read
// that waits for the loop is itself the answer when the loop never comes
// back.
//
// `vireo-bench-app --page-scripts FILE` writes the bridge's initialisation
// scripts, as this application installs them, to FILE (each followed by a
// NUL byte) and exits: the bench floor can then run the same page scripts on
// the bare engine. With WEBKIT_INSPECTOR_HTTP_SERVER set (bench/profile), the
// page can be inspected.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <glib-unix.h>
#include <glib.h>

#include "murmurlet/config/build_context.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/builder/builder.hpp"
#include "vireo/commands/command.hpp"
#include "vireo/shell/app.hpp"
#include "vireo/shell/fatal.hpp"
#include "vireo/shell/webview_bridge.hpp"

namespace {

using vireo::commands::Call;
using vireo::commands::Outcome;
using vireo::commands::RunsOn;

Outcome echo(Call& call) {
    auto& body = call.invocation().body;
    if (auto* bytes = body.bytes()) return std::move(*bytes);
    if (auto* json = body.json()) return std::move(*json);
    return vireo::bridge::Json();
}

Outcome stream(Call& call) {
    auto count = call.arg<std::uint32_t>("count");
    if (!count) return std::move(count).error();
    auto size = call.arg<std::uint32_t>("size");
    if (!size) return std::move(size).error();
    auto binary = call.arg<std::optional<bool>>("binary");
    if (!binary) return std::move(binary).error();
    auto channel = vireo::bridge::channel_argument(call.command(), call.invocation(), "channel",
                                                   call.app().channel_context());
    if (!channel) return std::move(channel).error();
    const bool raw = binary->value_or(false);
    const std::uint32_t n = *count;
    const std::uint32_t bytes = *size;
    call.app().platform().spawn([channel = std::move(channel).value(), n, bytes, raw]() mutable {
        for (std::uint32_t i = 0; i < n; ++i) {
            if (raw) {
                vireo::bridge::Bytes data(bytes, static_cast<std::uint8_t>(i));
                if (!channel.send_bytes(std::move(data))) return;
            } else {
                // A JSON string of exactly `bytes` bytes (quotes included).
                std::string text = "\"" + std::string(bytes >= 2 ? bytes - 2 : 0, 'a') + "\"";
                if (!channel.send_json_text(std::move(text))) return;
            }
        }
        // Letting the last copy go sends the end message.
    });
    return nullptr;
}

Outcome emit_events(Call& call) {
    auto name = call.arg<std::string>("event");
    if (!name) return std::move(name).error();
    auto event = vireo::bridge::EventName::make(std::move(name).value());
    if (!event) return std::move(event).error();
    auto count = call.arg<std::uint32_t>("count");
    if (!count) return std::move(count).error();
    auto size = call.arg<std::uint32_t>("size");
    if (!size) return std::move(size).error();
    vireo::shell::App& app = call.app();
    app.platform().spawn([&app, event = std::move(event).value(), n = *count, bytes = *size] {
        // A JSON string of exactly `bytes` bytes (quotes included).
        const vireo::bridge::EventPayload payload(
            vireo::bridge::Json(std::string(bytes >= 2 ? bytes - 2 : 0, 'a')));
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!app.emit(event, payload)) return;
        }
    });
    return nullptr;
}

std::atomic<std::uint32_t> tallied{0};

Outcome tally(Call&) { return vireo::bridge::Json(tallied.fetch_add(1) + 1); }

Outcome hold(Call& call) {
    auto ms = call.arg<std::uint32_t>("ms");
    if (!ms) return std::move(ms).error();
    auto value = call.arg<vireo::bridge::Json>("value");
    if (!value) return std::move(value).error();
    auto channel = vireo::bridge::channel_argument(call.command(), call.invocation(), "channel",
                                                   call.app().channel_context());
    if (!channel) return std::move(channel).error();
    vireo::shell::App& app = call.app();
    app.platform().spawn([&app, answer = call.later(), channel = std::move(channel).value(),
                          value = std::move(value).value(), ms = *ms]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // One message in the script, one parked for the page to fetch.
        static_cast<void>(channel.send(value));
        static_cast<void>(
            channel.send(vireo::bridge::Json{{"pad", std::string(9000, 'a')}, {"value", value}}));
        static_cast<void>(
            app.emit(*vireo::bridge::EventName::make("held"), vireo::bridge::EventPayload(value)));
        answer.ok(value);
    });
    return vireo::commands::Later{};
}

vireo::commands::Table bench_commands() {
    // `echo_worker` answers the same echo from a worker thread: the cost of
    // the two thread hops every worker command pays, apart from its work.
    return {{"echo", RunsOn::main, echo},     {"echo_worker", RunsOn::worker, echo},
            {"stream", RunsOn::main, stream}, {"emit_events", RunsOn::main, emit_events},
            {"tally", RunsOn::main, tally},   {"hold", RunsOn::main, hold}};
}

int write_page_scripts(const vireo::config::Config& config,
                       const vireo::config::WindowConfig& window, const char* path) {
    // The floor checks no key; any key of the real length will do.
    std::ofstream out(path, std::ios::binary);
    for (const auto& script :
         vireo::shell::initialization_scripts(config, window, std::string(32, 'k'))) {
        out << script << '\0';
    }
    out.close();
    if (!out) {
        vireo::shell::report_fatal(std::string("cannot write ") + path);
        return vireo::shell::kFatalStatus;
    }
    return 0;
}

// The longest gap between two ticks of the UI main loop, in microseconds.
struct LoopStall {
    gint64 last_tick = 0;
    gint64 longest = 0;

    void install() {
        last_tick = g_get_monotonic_time();
        g_timeout_add(5, &LoopStall::tick, this);
        // Not SIGUSR1: the engine's garbage collector takes that one.
        g_unix_signal_add(SIGUSR2, &LoopStall::read, this);
    }

    static gboolean tick(gpointer self) {
        auto* stall = static_cast<LoopStall*>(self);
        const gint64 now = g_get_monotonic_time();
        stall->longest = std::max(stall->longest, now - stall->last_tick);
        stall->last_tick = now;
        return G_SOURCE_CONTINUE;
    }

    // The ticker and this source may be ready at once after a stall: the gap
    // still open counts too.
    static gboolean read(gpointer self) {
        auto* stall = static_cast<LoopStall*>(self);
        const gint64 now = g_get_monotonic_time();
        const gint64 longest = std::max(stall->longest, now - stall->last_tick);
        std::fprintf(stderr, "loop_stall %.3f\n", static_cast<double>(longest) / 1000.0);
        std::fflush(stderr);
        stall->longest = 0;
        stall->last_tick = now;
        return G_SOURCE_CONTINUE;
    }
};

}  // namespace

int main(int argc, char** argv) {
    auto builder = vireo::Builder::create();
    if (!builder) {
        vireo::shell::report_fatal(builder.error().message);
        return vireo::shell::kFatalStatus;
    }
    builder->invoke_handler(vireo::commands::invoke_handler(bench_commands()));
    auto context = murmurlet::config::build_context();
    if (!context) {
        vireo::shell::report_fatal(context.error().message);
        return vireo::shell::kFatalStatus;
    }
    auto& window = context->config.app.windows.front();
    if (argc == 3 && std::strcmp(argv[1], "--page-scripts") == 0) {
        return write_page_scripts(context->config, window, argv[2]);
    }
    window.url =
        vireo::config::PageLocation::classify(argc > 1 ? argv[1] : "http://localhost:3000/bench");
    window.title = "Vireo Bench";
    static LoopStall stall;
    if (argc > 2 && std::strcmp(argv[2], "--loop-stall") == 0) stall.install();
    // bench/profile serves WebKit's remote inspector; the page must let it in.
    if (std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER") != nullptr) window.devtools = true;
    return builder->run(std::move(context).value());
}
