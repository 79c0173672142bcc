// The window and webview groups on the headless platform, with Murmurlet's
// real context: calls go in through the ipc scheme entry point as the page
// sends them, pass the real access check, and run on the worker threads,
// asking the main thread for what they read.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <string>

#include "capsule_harness.hpp"
#include "murmurlet/config/build_context.hpp"
#include "vireo/access/builtin_manifests.hpp"
#include "vireo/commands/groups.hpp"
#include "vireo/platform/headless/headless_platform.hpp"

namespace vireo::commands {
namespace {

using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWindow;
using namespace std::chrono_literals;

// Each row gives a scale, a query and the exact JSON text it must answer. Sizes and positions are
// kept in points and multiplied by the scale: the capsule's 380 by 84 at 770, 483 becomes 760 by
// 168 at 1540, 966 when the scale is 2. The capsule has no frame, so outer and inner answers agree
// here.
TEST(WindowCommands, QueriesAnswerTheCapsuleInDevicePixels) {
    struct Case {
        double scale;
        std::string_view command;
        // Compared as text, not as parsed JSON, so member order and number form count too: a scale
        // factor must read 1.0, not 1.
        std::string expected;
    };
    // The capsule is centred on the work area: (1920 - 380) / 2, (1050 - 84) / 2 points.
    const Case cases[] = {
        {1, "inner_size", R"({"width":380,"height":84})"},
        {2, "inner_size", R"({"width":760,"height":168})"},
        {1, "outer_size", R"({"width":380,"height":84})"},
        {2, "outer_size", R"({"width":760,"height":168})"},
        {1, "inner_position", R"({"x":770,"y":483})"},
        {2, "inner_position", R"({"x":1540,"y":966})"},
        {2, "outer_position", R"({"x":1540,"y":966})"},
        {1, "scale_factor", "1.0"},
        {2, "scale_factor", "2.0"},
        {1, "is_decorated", "false"},
        {1, "is_always_on_top", "true"},
        {1, "is_resizable", "false"},
        {1, "is_visible", "true"},
        {1, "is_maximized", "false"},
        {1, "is_minimized", "false"},
        {1, "is_fullscreen", "false"},
        {1, "is_enabled", "true"},
        {1, "theme", R"("light")"},
        {1, "title", R"("Murmurlet")"},
        {1, "get_all_windows", R"(["main"])"},
    };
    // The scale is fixed when the harness is built, so every row starts from a fresh application.
    for (const auto& c : cases) {
        Harness h(c.scale);
        EXPECT_EQ(h.window_call(c.command), success(c.expected))
            << c.command << " at scale " << c.scale;
    }
}

// Monitor rectangles are already in device pixels and come back unscaled: the left one reads 3840
// by 2160 although its scale is 2. A monitor with an empty name answers null for its name.
TEST(WindowCommands, MonitorsKeepTheirMemberOrderAndUnits) {
    const Monitor primary = monitor("Left", {{0, 0}, {3840, 2160}}, {{0, 50}, {3840, 2110}}, 2);
    const Monitor second =
        monitor("", {{3840, -200}, {1280, 1024}}, {{3840, -200}, {1280, 1000}}, 1);
    Harness h(2, {primary, second});
    // The member order differs by level: the monitor itself lists size before position, while its
    // workArea lists position before size. The text comparison holds both in place.
    const std::string left =
        R"({"name":"Left","size":{"width":3840,"height":2160},"position":{"x":0,"y":0},)"
        R"("workArea":{"position":{"x":0,"y":50},"size":{"width":3840,"height":2110}},)"
        R"("scaleFactor":2.0})";
    const std::string right =
        R"({"name":null,"size":{"width":1280,"height":1024},"position":{"x":3840,"y":-200},)"
        R"("workArea":{"position":{"x":3840,"y":-200},"size":{"width":1280,"height":1000}},)"
        R"("scaleFactor":1.0})";
    EXPECT_EQ(h.window_call("available_monitors"), success("[" + left + "," + right + "]"));
    EXPECT_EQ(h.window_call("primary_monitor"), success(left));
    // The capsule opens on the primary monitor, so both queries give the same one.
    EXPECT_EQ(h.window_call("current_monitor"), success(left));
    struct Point {
        std::string body, expected;
    };
    // A monitor includes its left and top edges and excludes its right and bottom ones. So x
    // 3839.5 is still on the left monitor, 3840 is the first column of the right one, and 5120
    // (3840 + 1280) is past both. Points are fractional device pixels.
    const Point points[] = {
        {R"({"x":100,"y":100})", left},    {R"({"x":3839.5,"y":2159.5})", left},
        {R"({"x":3840,"y":-200})", right}, {R"({"x":5119.9,"y":0})", right},
        {R"({"x":5120,"y":0})", "null"},   {R"({"x":-1,"y":0})", "null"},
    };
    for (const auto& p : points)
        EXPECT_EQ(h.window_call("monitor_from_point", p.body), success(p.expected)) << p.body;

    // A window moved off every monitor is on none.
    h.window().script().position = LogicalPosition{-5000, -5000};
    // The answer is null, with no fallback to the primary or nearest monitor.
    EXPECT_EQ(h.window_call("current_monitor"), success("null"));
}

// The monitors are taken away after the window exists. Having none is a successful answer, null or
// an empty list, and not a runtime error.
TEST(WindowCommands, NoMonitorsMeansNullAndAnEmptyList) {
    Harness h(1);
    h.platform->set_monitors({});
    EXPECT_EQ(h.window_call("available_monitors"), success("[]"));
    EXPECT_EQ(h.window_call("primary_monitor"), success("null"));
    EXPECT_EQ(h.window_call("current_monitor"), success("null"));
}

// The state is changed on the headless window directly, past the commands, as a user or window
// manager would change it. A value remembered from when the window was created would therefore
// show up as a wrong answer.
TEST(WindowCommands, QueriesReadTheLiveWindowNotTheRecord) {
    Harness h(2);
    auto& state = h.window().script();
    state.title = "Renamed";
    state.visible = false;
    state.minimized = true;
    state.focused = true;
    state.theme = config::Theme::dark;
    // Frame widths are in points, so at scale 2 the sides and bottom take 2 pixels each and the
    // top takes 40.
    state.frame_left = state.frame_right = state.frame_bottom = 1;
    state.frame_top = 20;
    EXPECT_EQ(h.window_call("title"), success(R"("Renamed")"));
    EXPECT_EQ(h.window_call("is_visible"), success("false"));
    EXPECT_EQ(h.window_call("is_minimized"), success("true"));
    EXPECT_EQ(h.window_call("is_focused"), success("true"));
    EXPECT_EQ(h.window_call("theme"), success(R"("dark")"));
    // The frame counts in the outer size and moves the content area in.
    EXPECT_EQ(h.window_call("outer_size"), success(R"({"width":764,"height":210})"));
    // The content size leaves the frame out and stays 760 by 168. The outer size adds it: 760 + 2
    // + 2 is 764, and 168 + 40 + 2 is 210.
    EXPECT_EQ(h.window_call("inner_size"), success(R"({"width":760,"height":168})"));
    // The content starts inside the frame: 1540 + 2 is 1542 and 966 + 40 is 1006.
    EXPECT_EQ(h.window_call("inner_position"), success(R"({"x":1542,"y":1006})"));
    EXPECT_EQ(h.window_call("outer_position"), success(R"({"x":1540,"y":966})"));
}

// The pointer is reported in device pixels already, so scale 2 must not double it, and its
// fraction and sign survive. A platform that cannot tell the position gives a failure, unlike a
// missing monitor, which gives null.
TEST(WindowCommands, CursorPositionIsInDevicePixelsOrARuntimeError) {
    Harness h(2);
    h.platform->set_cursor(PhysicalPoint{301.5, -4.25});
    EXPECT_EQ(h.window_call("cursor_position"), success(R"({"x":301.5,"y":-4.25})"));
    h.platform->set_cursor(std::nullopt);
    EXPECT_EQ(h.window_call("cursor_position"),
              failure("runtime error: failed to get cursor position"));
}

// The command answers null whether or not it did anything, so the effect has to be checked on the
// window. What decides is whether the window is resizable, and the capsule is not.
TEST(WindowCommands, ToggleMaximizeLeavesTheCapsuleAloneAndTogglesAResizableWindow) {
    Harness h(1);
    EXPECT_EQ(h.window_call("internal_toggle_maximize"), success("null"));
    // Work left on the main thread's queue runs here. Without it, the checks below could pass only
    // because a change had not been carried out yet.
    h.platform->run_pending();
    EXPECT_FALSE(h.window().state().maximized);
    EXPECT_EQ(h.window().state().size, (LogicalSize{380, 84}));
    EXPECT_TRUE(h.window().size_requests().empty());

    // With the same window made resizable, two toggles must go there and back. The state is read
    // through is_maximized, so each toggle has to be in effect by the time the next query is
    // answered.
    h.window().script().resizable = true;
    EXPECT_EQ(h.window_call("internal_toggle_maximize"), success("null"));
    EXPECT_EQ(h.window_call("is_maximized"), success("true"));
    EXPECT_EQ(h.window_call("internal_toggle_maximize"), success("null"));
    EXPECT_EQ(h.window_call("is_maximized"), success("false"));
}

// The command only queues the resize: the page gets null first, and the window sees the request
// when the main thread next runs. Physical sizes are divided by the scale and Logical ones are
// taken as points, then each side is clamped to 1 through 32767.
TEST(WindowCommands, SetSizeRequestsTheContentSizeAfterAnswering) {
    struct Case {
        double scale;
        std::string body;
        LogicalSize requested;
    };
    // Clamping comes after the division by the scale: 65534 at scale 2 is exactly 32767 and fits,
    // while 65536 gives 32768 and is cut. A size may be an object or a two-element array, and an
    // absent, empty or null label means the caller's own window.
    const Case cases[] = {
        {2, R"({"value":{"Logical":{"width":380,"height":300}}})", {380, 300}},
        {2, R"({"value":{"Physical":{"width":760,"height":600}}})", {380, 300}},
        {1, R"({"value":{"Physical":{"width":760,"height":600}}})", {760, 600}},
        {2, R"({"value":{"Logical":[380.5,120]}})", {380.5, 120}},
        {2, R"({"value":{"Physical":[760,600]},"label":"main"})", {380, 300}},
        {2, R"({"value":{"Physical":[760,600]},"label":""})", {380, 300}},
        {2, R"({"value":{"Physical":[760,600]},"label":null})", {380, 300}},
        // Beyond what a window can be: clamped to the largest size the
        // toolkit takes, and to one point at the least.
        {1, R"({"value":{"Physical":{"width":380,"height":4294967295}}})", {380, 32767}},
        {2, R"({"value":{"Physical":[4294967295,4294967295]}})", {32767, 32767}},
        {2, R"({"value":{"Physical":[65534,65536]}})", {32767, 32767}},
        {1, R"({"value":{"Logical":[1e308,0]}})", {32767, 1}},
        {1, R"({"value":{"Logical":[-5,0.25]}})", {1, 1}},
    };
    for (const auto& c : cases) {
        Harness h(c.scale);
        // Sent without running the main thread's queue, so the checks can tell the answer from the
        // resize that follows it.
        auto pending =
            h.send("plugin:window|set_size", {c.body.begin(), c.body.end()}, "application/json");
        // Answered on the worker without the main thread having run the resize.
        ASSERT_EQ(pending.wait_for(5s), std::future_status::ready) << c.body;
        EXPECT_EQ(pending.get(), success("null")) << c.body;
        // Nothing has been requested yet, although the page already has its answer.
        EXPECT_TRUE(h.window().size_requests().empty()) << c.body;
        h.platform->run_pending();
        // Exactly one request per call; a second would mean that the resize was also queued or
        // applied elsewhere.
        ASSERT_EQ(h.window().size_requests().size(), 1u) << c.body;
        EXPECT_EQ(h.window().size_requests().front(), c.requested) << c.body;
    }
}

// A failure text has a fixed start, naming the key and the command, followed by the reason. Pages
// see these texts as they are, so the wording is compared whole.
TEST(WindowCommands, ArgumentFailuresNameTheCommandAndKey) {
    Harness h(1);
    struct Case {
        std::string_view command;
        std::string body;
        std::string text;
    };
    // Physical sides must be unsigned 32-bit integers: -1 is an invalid value, but 1.5 is an
    // invalid type. Logical sides may be fractional or negative, as the clamping rows of the
    // set_size test show. When several arguments are wrong only one is reported, so the order of
    // reading is part of the answer.
    const Case cases[] = {
        {"is_visible", R"({"label":5})",
         "invalid args `label` for command `is_visible`: invalid type: integer `5`, expected a "
         "string"},
        {"set_size", R"({})",
         "invalid args `value` for command `set_size`: command set_size missing required key "
         "value"},
        {"set_size", R"({"value":{"Device":{"width":1,"height":2}}})",
         "invalid args `value` for command `set_size`: unknown variant `Device`, expected "
         "`Physical` or `Logical`"},
        {"set_size", R"({"value":{}})",
         "invalid args `value` for command `set_size`: invalid length 0, expected a map with one "
         "member, `Physical` or `Logical`"},
        {"set_size",
         R"({"value":{"Physical":{"width":1,"height":2},"Logical":{"width":1,"height":2}}})",
         "invalid args `value` for command `set_size`: invalid length 2, expected a map with one "
         "member, `Physical` or `Logical`"},
        {"set_size", R"({"value":[1,2]})",
         "invalid args `value` for command `set_size`: invalid type: sequence, expected enum Size"},
        {"set_size", R"({"value":{"Physical":{"width":-1,"height":2}}})",
         "invalid args `value` for command `set_size`: invalid value: integer `-1`, expected u32"},
        {"set_size", R"({"value":{"Physical":{"width":1.5,"height":2}}})",
         "invalid args `value` for command `set_size`: invalid type: floating point `1.5`, "
         "expected u32"},
        {"set_size", R"({"value":{"Physical":{"width":1}}})",
         "invalid args `value` for command `set_size`: missing field `height`"},
        {"set_size", R"({"value":{"Logical":[1]}})",
         "invalid args `value` for command `set_size`: invalid length 1, expected struct "
         "LogicalSize with 2 elements"},
        {"set_size", R"({"value":{"Logical":"big"}})",
         "invalid args `value` for command `set_size`: invalid type: string \"big\", expected "
         "struct LogicalSize"},
        // The label is read first.
        {"set_size", R"({"label":true})",
         "invalid args `label` for command `set_size`: invalid type: boolean `true`, expected a "
         "string"},
        {"monitor_from_point", R"({"x":1})",
         "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing "
         "required key y"},
        {"monitor_from_point", R"({"x":"1","y":1})",
         "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected "
         "f64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.window_call(c.command, c.body), failure(c.text)) << c.body;
    // A resize would only show after the queue has run, so run it before checking that no refused
    // set_size left one behind.
    h.platform->run_pending();
    EXPECT_TRUE(h.window().size_requests().empty());
}

// A label may be left out of a JSON body, but a bytes body has no keys at all, and asking it for
// one fails. For set_size the failure names label and not value, because the label is read first.
TEST(WindowCommands, ABytesPayloadIsAnArgumentFailure) {
    Harness h(1);
    struct Case {
        std::string_view command, key;
    };
    for (const Case c :
         {Case{"is_visible", "label"}, Case{"inner_size", "label"}, Case{"set_size", "label"}}) {
        // Sent by hand because the content type is what makes the body bytes instead of JSON.
        auto answer = h.answer_of(h.send("plugin:window|" + std::string(c.command), {1, 2, 3},
                                         "application/octet-stream"));
        EXPECT_EQ(answer, failure("invalid args `" + std::string(c.key) + "` for command `" +
                                  std::string(c.command) + "`: command " + std::string(c.command) +
                                  " expected a value for key " + std::string(c.key) +
                                  " but the IPC call used a bytes payload"));
    }
}

TEST(WindowCommands, TheLabelNamesTheTargetOrTheCallersOwn) {
    Harness h(1);
    h.platform->set_cursor(PhysicalPoint{7.5, 9.25});
    struct Case {
        std::string_view group, command;
        std::string body;
        PageAnswer expected;
    };
    // Labels match by exact case, so Main is not main. Only commands that use the target look it
    // up: get_all_webviews and cursor_position accept an unknown label, but monitor_from_point
    // needs its window even though the point alone picks the monitor. A web view's position is
    // relative to its window, hence 0, 0. The devtools toggle passes the access check and then has
    // no row, so it answers not found.
    const Case cases[] = {
        {"window", "is_visible", R"({"label":"other"})", failure("window not found")},
        {"window", "is_visible", R"({"label":""})", success("true")},
        {"window", "is_visible", R"({"label":null})", success("true")},
        {"window", "is_visible", R"({"label":"main"})", success("true")},
        {"window", "inner_size", R"({"label":"Main"})", failure("window not found")},
        // The pointer names no window: the label is not looked up.
        {"window", "cursor_position", R"({"label":"other"})", success(R"({"x":7.5,"y":9.25})")},
        {"window", "monitor_from_point", R"({"label":"other","x":0,"y":0})",
         failure("window not found")},
        {"window", "set_size", R"({"label":"other","value":{"Logical":[1,1]}})",
         failure("window not found")},
        {"webview", "webview_size", R"({"label":"other"})", failure("webview not found")},
        {"webview", "webview_size", R"({})", success(R"({"width":380,"height":84})")},
        {"webview", "webview_position", R"({"label":"main"})", success(R"({"x":0,"y":0})")},
        {"webview", "get_all_webviews", R"({"label":"other"})",
         success(R"([{"window_label":"main","label":"main"}])")},
        {"webview", "internal_toggle_devtools", R"({})",
         failure("Command internal_toggle_devtools not found")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.call(c.group, c.command, c.body), c.expected) << c.command << " " << c.body;
    // The set_size aimed at another label must not have resized the caller's window instead.
    h.platform->run_pending();
    EXPECT_TRUE(h.window().size_requests().empty());
}

// The main thread answers a query itself; a question still queued when the
// loop ends is answered with the receive failure, as one waited for would be.
TEST(WindowCommands, AQuestionQueuedWhenTheLoopEndsIsAnsweredWithTheReceiveFailure) {
    // Group and command are joined here just as they follow "plugin:" in the request.
    for (std::string_view command :
         {"window|inner_size", "window|is_visible", "webview|webview_size"}) {
        Harness h(1);
        const std::string body = "{}";
        auto pending = h.send("plugin:" + std::string(command), {body.begin(), body.end()},
                              "application/json");
        // This thread is the main thread and does not run its queue, so the worker's question
        // stays there. Polling allows up to 5 seconds (500 times 10 ms) for it to arrive.
        for (int i = 0; i < 500 && h.platform->queued_main_tasks() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(h.platform->queued_main_tasks(), 1u) << command << ": the worker never asked";
        // The order matters: had the loop ended before the question was queued, the answer would
        // be the send failure of the next test and not the receive failure.
        h.app->exit(0);
        // The bounded wait turns a question that is never answered into a test failure instead of
        // a hang.
        ASSERT_EQ(pending.wait_for(10s), std::future_status::ready) << command;
        EXPECT_EQ(pending.get(), failure(shell::kReceiveFailedText)) << command;
    }
}

TEST(WindowCommands, AfterTheLoopHasEndedTheRuntimeErrorIsAnswered) {
    Harness h(1);
    h.app->exit(0);
    h.platform->run_pending();
    h.platform->shut_down();
    // The worker pool is gone with the loop; run the command on this thread
    // as a worker would, through the table.
    const Table table = window_commands();
    // These commands must have rows in the table, since the results of find are used unchecked
    // below.
    for (std::string_view command : {"inner_size", "is_visible", "title"}) {
        // The responder and the thread hold references to these locals, which is sound only
        // because the thread is joined before the loop body ends. A promise takes one value, so a
        // second answer would throw.
        std::promise<bridge::Response> answered;
        bridge::Invocation invocation;
        invocation.command = std::string(command);
        invocation.webview_label = "main";
        invocation.body = Json::object({{"label", "main"}});
        invocation.responder = bridge::Responder(
            [&answered](bridge::Response r) { answered.set_value(std::move(r)); });
        // A separate thread is needed because the main thread answers a query itself and would
        // never try to queue one.
        std::thread worker([&] {
            Call call(*h.app, table.find(command)->name, std::move(invocation));
            call.finish(table.find(command)->run(call));
        });
        // Once joined, the command has finished, so the short wait below only guards against an
        // answer that was never given.
        worker.join();
        auto response = answered.get_future();
        ASSERT_EQ(response.wait_for(1s), std::future_status::ready);
        const auto r = response.get();
        EXPECT_EQ(r.kind, bridge::Response::Kind::error);
        // The response carries JSON text, so the expected message is quoted the same way before
        // comparing.
        EXPECT_EQ(r.json, Json(std::string(shell::kSendFailedText)).dump()) << command;
    }
}

// Every row is a command of the group's manifest, and every command the
// capsule is granted has a row, except the developer-tools toggle.
TEST(WindowCommands, CommandsNotGrantedAnswerTheAccessFailure) {
    Harness h(1);
    struct Case {
        std::string_view group, command;
    };
    // These are refused by the access check, before any lookup of a row, so the failure names the
    // full key with its "plugin:" prefix. A granted command without a row answers "not found" with
    // the bare name instead.
    const Case cases[] = {
        {"window", "show"},
        {"window", "hide"},
        {"window", "close"},
        {"window", "create"},
        {"window", "destroy"},
        {"window", "set_position"},
        {"window", "start_dragging"},
        {"window", "maximize"},
        {"window", "set_title"},
        {"webview", "create_webview"},
        {"webview", "set_webview_size"},
        {"webview", "webview_close"},
    };
    for (const auto& c : cases) {
        const std::string key = "plugin:" + std::string(c.group) + "|" + std::string(c.command);
        EXPECT_EQ(h.call(c.group, c.command), failure("Command " + key + " not allowed by ACL"))
            << key;
    }
    // Running the queue gives a wrongly accepted hide, close or destroy the chance to take effect
    // before the window is checked.
    h.platform->run_pending();
    EXPECT_TRUE(h.window().state().visible);
    EXPECT_FALSE(h.window().destroyed());
}

}  // namespace
}  // namespace vireo::commands
