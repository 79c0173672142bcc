/*
 * Calls route with hand-built invocations over a headless platform and checks both its answer and
 * its effect on the window. The harness runs a whole App first so that the capsule's window
 * exists; call then goes straight to route, past the handler given to the App. Resizes are queued
 * on the platform, so a size request shows up only after run_pending, while the answer is there as
 * soon as call returns.
 */
#include <gtest/gtest.h>

#include "murmurlet/app/router.hpp"
#include "murmurlet/config/build_context.hpp"
#include "vireo/platform/headless/headless_platform.hpp"

namespace murmurlet::app {
namespace {

using vireo::bridge::Bytes;
using vireo::bridge::Invocation;
using vireo::bridge::Json;
using vireo::bridge::Response;
using vireo::platform::headless::HeadlessPlatform;

struct Harness {
    explicit Harness(double scale = 1) {
        auto owned = std::make_unique<HeadlessPlatform>();
        // Taken before ownership moves into the App, which keeps the platform alive from then on.
        // The pointer is good only as long as app is.
        platform = owned.get();
        // Set before the app runs, because running it creates the window, and the window's scale
        // comes from this monitor.
        platform->set_monitors(
            {vireo::Monitor{"m", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, scale}});
        auto context = config::build_context();
        app = std::make_unique<vireo::shell::App>(
            std::move(owned), std::move(context).value(), "k",
            [](vireo::shell::App& a, Invocation& i) { return route(a, i); });
        static_cast<void>(app->run([](vireo::shell::App&) { return vireo::Result<void>(); }));
    }

    // Routes one invocation; returns whether the router took it and its answer.
    std::pair<bool, std::optional<Response>> call(std::string command, vireo::bridge::Body body) {
        // The slot is shared with the responder's callback, so it stays valid even if a copy of
        // the responder outlives this call. The caller gets the slot's content as it is when route
        // returns; a later answer would not be seen.
        auto answer = std::make_shared<std::optional<Response>>();
        Invocation invocation;
        invocation.command = std::move(command);
        invocation.body = std::move(body);
        invocation.responder =
            vireo::bridge::Responder([answer](Response r) { *answer = std::move(r); });
        const bool handled = route(*app, invocation);
        return {handled, *answer};
    }

    HeadlessPlatform* platform;
    std::unique_ptr<vireo::shell::App> app;
};

// An error travels as a JSON string, so parsing removes the quotes and one level of escapes before
// the text is compared. Any other JSON type makes get throw.
std::string error_text(const Response& r) { return Json::parse(r.json).get<std::string>(); }

TEST(Router, AnswersArgumentFailuresWithTheSharedTexts) {
    // inner is only the part after the prefix that the loop adds. The cases show that keys are
    // case-sensitive, that 0, 1 and "true" are not taken as booleans, and that a body that is no
    // object reads as a missing key, except bytes, which have a text of their own.
    struct Case {
        vireo::bridge::Body body;
        const char* inner;
    } cases[] = {
        {Bytes{1, 2, 3},
         "command resize_window expected a value for key expanded but the IPC call used a bytes "
         "payload"},
        {Json::object(), "command resize_window missing required key expanded"},
        {Json::array({true}), "command resize_window missing required key expanded"},
        {Json(nullptr), "command resize_window missing required key expanded"},
        {Json{{"Expanded", true}}, "command resize_window missing required key expanded"},
        {Json{{"expanded", 0}}, "invalid type: integer `0`, expected a boolean"},
        {Json{{"expanded", 1}}, "invalid type: integer `1`, expected a boolean"},
        {Json{{"expanded", -3}}, "invalid type: integer `-3`, expected a boolean"},
        {Json{{"expanded", 0.1}}, "invalid type: floating point `0.1`, expected a boolean"},
        {Json{{"expanded", 2.5}}, "invalid type: floating point `2.5`, expected a boolean"},
        {Json{{"expanded", "true"}}, "invalid type: string \"true\", expected a boolean"},
        {Json{{"expanded", "a\"b\\c\n"}},
         "invalid type: string \"a\\\"b\\\\c\\n\", expected a boolean"},
        {Json{{"expanded", nullptr}}, "invalid type: null, expected a boolean"},
        {Json{{"expanded", Json::array()}}, "invalid type: sequence, expected a boolean"},
        {Json{{"expanded", Json::object()}}, "invalid type: map, expected a boolean"},
    };
    for (auto& c : cases) {
        // A fresh harness for each case, so a size request found below can only come from this
        // one.
        Harness h;
        auto [handled, answer] = h.call("resize_window", c.body);
        ASSERT_TRUE(handled);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->kind, Response::Kind::error);
        EXPECT_EQ(error_text(*answer),
                  std::string("invalid args `expanded` for command `resize_window`: ") + c.inner);
        // Runs the queue first; without this a resize queued by mistake would go unnoticed.
        h.platform->run_pending();
        EXPECT_TRUE(h.platform->windows().front()->size_requests().empty());
    }
}

TEST(Router, DeclinesEveryOtherNameWithoutAnswering) {
    Harness h;
    // Near misses in case, trailing space and length, so the name has to match exactly. The body
    // is valid, which leaves the name as the only reason to decline.
    for (const char* name : {"Resize_window", "resize_window ", "resize", "resize_windows", "",
                             "plugin:window|set_size"}) {
        auto [handled, answer] = h.call(name, Json{{"expanded", true}});
        EXPECT_FALSE(handled) << name;
        EXPECT_FALSE(answer.has_value()) << name;
    }
}

TEST(Router, ResizesAndAnswersNullBeforeTheWindowChanges) {
    // requested is in logical units: the physical size divided by the scale, so 380 by 360 at
    // scale 2 gives 190 by 180. The height 76 is below the window's minimum of 84 and still
    // appears, as the request is recorded before the limits apply.
    struct Case {
        double scale;
        bool expanded;
        vireo::LogicalSize requested;
    } cases[] = {
        {1, true, {380, 360}},
        {1, false, {380, 76}},
        {2, true, {190, 180}},
        {2, false, {190, 38}},
    };
    for (const auto& c : cases) {
        Harness h(c.scale);
        // The extra key shows that unknown arguments are ignored.
        auto [handled, answer] =
            h.call("resize_window", Json{{"expanded", c.expanded}, {"other", 1}});
        ASSERT_TRUE(handled);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->kind, Response::Kind::ok_json);
        EXPECT_EQ(answer->json, "null");
        auto* window = h.platform->windows().front();
        EXPECT_TRUE(window->size_requests().empty());  // the answer comes first
        h.platform->run_pending();
        ASSERT_EQ(window->size_requests().size(), 1u);
        EXPECT_EQ(window->size_requests().front(), c.requested);
    }
}

TEST(Router, AnswersNullWhenTheWindowIsGone) {
    Harness h;
    h.platform->windows().front()->request_close();
    // The close takes effect only here, so the call below finds no window. It must still get null
    // and not an error.
    h.platform->run_pending();
    auto [handled, answer] = h.call("resize_window", Json{{"expanded", true}});
    ASSERT_TRUE(handled && answer.has_value());
    EXPECT_EQ(answer->json, "null");
}

}  // namespace
}  // namespace murmurlet::app
