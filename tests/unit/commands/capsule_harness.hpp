/*
 * Builds a running application on a fake screen and turns each page call into a small value that a
 * test can compare. The constructor does all the setup in a fixed order: monitors, context, app,
 * default menu, groups, run. After that, call and window_call go through send, which posts the
 * request, and answer_of, which waits for the reply with the platform at hand. The app owns the
 * platform, and the raw platform pointer borrows from it.
 */
#pragma once
// The capsule application on the headless platform with Murmurlet's real
// context and every built-in group: calls go in through the ipc scheme entry
// point as the page sends them and pass the real access check.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "murmurlet/config/build_context.hpp"
#include "page_call.hpp"
#include "vireo/commands/groups.hpp"
#include "vireo/platform/headless/headless_platform.hpp"

namespace vireo::commands {

using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWindow;
using namespace std::chrono_literals;

// Both strings are compared exactly, so an expected body must match the serialised JSON down to
// key order and spacing.
struct PageAnswer {
    std::string kind;  // the response-kind header
    std::string body;
    bool operator==(const PageAnswer&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const PageAnswer& a) {
    return out << a.kind << " " << a.body;
}

inline PageAnswer failure(std::string_view text) {
    return {"error", Json(std::string(text)).dump()};
}
// Takes text that is already JSON, while failure() takes plain text and quotes it itself.
inline PageAnswer success(std::string json_text) { return {"ok", std::move(json_text)}; }

inline Monitor monitor(std::string name, PhysicalRect geometry, PhysicalRect work, double scale) {
    return Monitor{std::move(name), geometry, work, scale};
}

// The capsule application on a headless screen of `scale`, started as the
// builder starts it: the default menu, then the built-in groups.
struct CapsuleHarness {
    explicit CapsuleHarness(double scale, std::vector<Monitor> monitors = {}) {
        auto owned = std::make_unique<HeadlessPlatform>();
        // Taken before owned is moved into the app; it stays valid as long as app lives.
        platform = owned.get();
        if (monitors.empty()) {
            // The cast drops a fraction: 2.0 gives a 3840x2160 monitor with a 3840x2100 work area,
            // while 1.5 gives s = 1 and so 1920x1080 at scale 1.5.
            const auto s = static_cast<std::uint32_t>(scale);
            monitors.push_back(monitor("Xvfb", {{0, 0}, {1920 * s, 1080 * s}},
                                       {{0, 0}, {1920 * s, 1050 * s}}, scale));
        }
        platform->set_monitors(std::move(monitors));
        auto context = murmurlet::config::build_context();
        // Throws because ASSERT macros return from the enclosing function and cannot be used in a
        // constructor.
        if (!context) throw std::runtime_error(context.error().message);
        // Read here because the next statement moves the context away.
        origin = config::base_url(context->config.build).origin();
        app = std::make_unique<shell::App>(std::move(owned), std::move(context).value(),
                                           std::string(kKey),
                                           [](shell::App&, bridge::Invocation&) { return false; });
        if (!app->install_default_menu()) throw std::runtime_error("no default menu");
        register_builtin_groups(*app);
        static_cast<void>(app->run([](shell::App&) { return Result<void>(); }));
    }

    HeadlessWindow& window() { return *platform->windows().front(); }

    std::future<PageAnswer> send(std::string key, std::vector<std::uint8_t> body,
                                 std::string type) {
        // Shared with the callback, since the answer may come after send has returned.
        auto promise = std::make_shared<std::promise<PageAnswer>>();
        auto future = promise->get_future();
        app->on_ipc_request("main", page_request(key, std::move(body), std::move(type), origin),
                            [promise](bridge::HttpAnswer response) {
                                promise->set_value(PageAnswer{response_kind(response),
                                                              std::string(response.body_text())});
                            });
        return future;
    }

    PageAnswer answer_of(std::future<PageAnswer> future) {
        return await_answer(*platform, std::move(future));
    }

    // One call of "plugin:<group>|<command>" with a JSON payload.
    PageAnswer call(std::string_view group, std::string_view command, std::string body = "{}") {
        return answer_of(send("plugin:" + std::string(group) + "|" + std::string(command),
                              {body.begin(), body.end()}, "application/json"));
    }
    PageAnswer window_call(std::string_view command, std::string body = "{}") {
        return call("window", command, body);
    }

    HeadlessPlatform* platform;
    std::string origin;
    std::unique_ptr<shell::App> app;
};
using Harness = CapsuleHarness;

}  // namespace vireo::commands
