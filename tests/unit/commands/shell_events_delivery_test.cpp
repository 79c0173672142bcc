// Shell events from the platform to the pages, through the real application:
// pages listen with the event group's commands (through the ipc scheme entry
// point, Murmurlet's context and the real access check), then the headless
// platform plays what a window or web view reports, and the test reads the
// scripts the web view was asked to evaluate. Also the media decision the
// shell gives the web view.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "capsule_harness.hpp"

namespace vireo::commands {
namespace {

using platform::headless::HeadlessWebView;

// One emit script as the page would run it.
struct Delivery {
    std::string event;
    std::string payload;  // JSON text
    std::string ids;      // JSON array text
    bool operator==(const Delivery&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Delivery& d) {
    return out << d.event << " " << d.payload << " " << d.ids;
}

// One emit script, if `script` is one: the delivery, and the origin (as JSON
// text) it is bound to.
std::optional<std::pair<Delivery, std::string>> read_emit(const std::string& script) {
    static const std::regex shape(
        R"(^\(function \(\) \{ )"
        R"(const fn = window\['__internal_unstable_listeners_function_id__'\]; )"
        R"(fn && fn\(\{event: '([^']*)', payload: (.*)\}, (\[[0-9,]*\]), )"
        R"(("[^"]*")\) \}\)\(\)$)");
    std::smatch m;
    if (!std::regex_match(script, m, shape)) return std::nullopt;
    return std::pair{Delivery{m[1], m[2], m[3]}, std::string(m[4])};
}

// The capsule harness at scale 1, with the event group's calls.
struct Harness : CapsuleHarness {
    Harness() : CapsuleHarness(1) {}

    HeadlessWebView& webview() { return *platform->webviews().front(); }

    // "plugin:event|<command>" from the capsule page; the answer's kind
    // header and body.
    std::pair<std::string, std::string> call(std::string_view command, std::string body) {
        PageAnswer answer = CapsuleHarness::call("event", command, std::move(body));
        return {std::move(answer.kind), std::move(answer.body)};
    }

    // Listens as the page's client library does; returns the listener id.
    std::string listen(std::string_view event, std::string_view target_json) {
        const auto [kind, body] =
            call("listen", R"({"event":")" + std::string(event) + R"(","target":)" +
                               std::string(target_json) + R"(,"handler":7})");
        EXPECT_EQ(kind, "ok") << body;
        return body;
    }

    // The emit scripts evaluated in the page since `from` (an index into
    // the evaluated scripts).
    std::vector<Delivery> deliveries(std::size_t from = 0) {
        std::vector<Delivery> out;
        const auto& scripts = webview().evaluated();
        for (std::size_t i = from; i < scripts.size(); ++i) {
            auto emit = read_emit(scripts[i]);
            if (!emit) continue;
            // Every delivery is bound to the capsule page's origin.
            EXPECT_EQ(emit->second, Json(origin).dump()) << scripts[i];
            out.push_back(emit->first);
        }
        return out;
    }
};

constexpr std::string_view kCloseRequested = "vireo://close-requested";

// A close request from the window manager, per listener target: a listener
// for this window keeps it open; others do not, and each still hears it
// when its target passes the window-scoped filter.
TEST(ShellEventDelivery, CloseRequestIsHeldOnlyByListenersOfThatWindow) {
    struct Case {
        std::string_view target;
        bool held;
        bool hears;
    };
    const Case cases[] = {
        {R"({"kind":"Window","label":"main"})", true, true},
        {R"({"kind":"WebviewWindow","label":"main"})", true, true},
        {R"({"kind":"Any"})", false, true},
        {R"({"kind":"Webview","label":"main"})", false, false},
        {R"({"kind":"AnyLabel","label":"main"})", false, false},
        {R"({"kind":"Window","label":"other"})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Harness h;
        const std::string id = h.listen(kCloseRequested, c.target);
        const std::size_t before = h.webview().evaluated().size();
        h.window().request_close();
        EXPECT_EQ(h.window().destroyed(), !c.held);
        // Read before the loop runs: a closed window's web view goes then.
        const auto seen = h.deliveries(before);
        h.platform->run_pending();
        // Nothing else keeps the process: the last window gone ends it with 0.
        EXPECT_EQ(h.platform->exited(), !c.held);
        if (!c.held) {
            EXPECT_EQ(h.platform->exit_code(), 0);
        }
        ASSERT_GE(seen.size(), 1u);
        EXPECT_EQ(seen.front(), (Delivery{std::string(kCloseRequested), "null",
                                          c.hears ? "[" + id + "]" : "[]"}));
    }
}

TEST(ShellEventDelivery, AnAnyListenerBesideAWindowListenerStillHearsAHeldClose) {
    Harness h;
    const std::string any = h.listen(kCloseRequested, R"({"kind":"Any"})");
    const std::string own = h.listen(kCloseRequested, R"({"kind":"Window","label":"main"})");
    const std::size_t before = h.webview().evaluated().size();
    h.window().request_close();
    h.platform->run_pending();
    EXPECT_FALSE(h.window().destroyed());
    const auto seen = h.deliveries(before);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].ids == "[" + any + "," + own + "]" ||
                seen[0].ids == "[" + own + "," + any + "]")
        << seen[0].ids;
}

// What each window report becomes in the page: the event, its payload, and
// which of a WebviewWindow-"main" and a Webview-"main" listener get it.
TEST(ShellEventDelivery, WindowReportsReachWindowScopedListenersOnly) {
    struct Case {
        std::string_view event;
        std::function<void(const platform::WindowEvents&)> fire;
        std::string payload;
    };
    const Case cases[] = {
        {"vireo://resize", [](const auto& e) { e.resized({760, 300}); },
         R"({"width":760,"height":300})"},
        {"vireo://move", [](const auto& e) { e.moved({-20, 483}); }, R"({"x":-20,"y":483})"},
        {"vireo://focus", [](const auto& e) { e.focus_changed(true); }, "null"},
        {"vireo://blur", [](const auto& e) { e.focus_changed(false); }, "null"},
        {"vireo://scale-change", [](const auto& e) { e.scale_changed(2.0, {760, 168}); },
         R"({"scaleFactor":2.0,"size":{"width":760,"height":168}})"},
        {"vireo://theme-changed",
         [](const auto& e) { e.theme_changed(platform::Appearance::dark); }, R"("dark")"},
        {"vireo://theme-changed",
         [](const auto& e) { e.theme_changed(platform::Appearance::light); }, R"("light")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        Harness h;
        const std::string window_listener =
            h.listen(c.event, R"({"kind":"WebviewWindow","label":"main"})");
        h.listen(c.event, R"({"kind":"Webview","label":"main"})");
        const std::size_t before = h.webview().evaluated().size();
        c.fire(h.window().events());
        const std::vector<Delivery> expected = {
            {std::string(c.event), c.payload, "[" + window_listener + "]"}};
        EXPECT_EQ(h.deliveries(before), expected);
    }
}

// Events are bound to the origin of the page that listened: a page of
// another origin that the window navigated to hears none of them; the
// listening page's origin, loaded again, does.
TEST(ShellEventDelivery, AnotherOriginsPageInTheWebViewHearsNothing) {
    Harness h;
    struct Step {
        std::string url;
        bool hears;
    };
    const Step steps[] = {
        {h.origin + "/capsule", true},    {"http://127.0.0.1:3000/capsule", false},
        {"https://evil.example/", false}, {"about:blank", false},
        {h.origin + "/elsewhere", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.url);
        h.webview().load_url(step.url);
        // A listen of the capsule page that arrives after the web view has
        // moved on (the new document starts with no listeners of its own).
        const std::string id = h.listen("vireo://resize", R"({"kind":"Any"})");
        const Delivery heard{"vireo://resize", R"({"width":400,"height":90})", "[" + id + "]"};
        const std::size_t before = h.webview().evaluated().size();
        h.window().events().resized({400, 90});
        EXPECT_EQ(h.deliveries(before),
                  step.hears ? std::vector<Delivery>{heard} : std::vector<Delivery>{});
    }
}

// File drags over the capsule's web view go to AnyLabel "main": every
// listener with that label hears them; positions keep their fraction part.
TEST(ShellEventDelivery, FileDragsReachListenersOfTheLabel) {
    using Phase = platform::FileDrag::Phase;
    struct Case {
        std::string_view event;
        platform::FileDrag drag;
        std::string payload;
    };
    const std::vector<std::string> paths = {"/tmp/one file.txt", "/tmp/\xc3\xa9t\xc3\xa9.wav"};
    const Case cases[] = {
        {"vireo://drag-enter",
         {Phase::enter, paths, {12, 30.5}},
         R"({"paths":["/tmp/one file.txt","/tmp/été.wav"],"position":{"x":12.0,"y":30.5}})"},
        {"vireo://drag-over", {Phase::over, {}, {13, 31}}, R"({"position":{"x":13.0,"y":31.0}})"},
        {"vireo://drag-drop",
         {Phase::drop, paths, {14, 32}},
         R"({"paths":["/tmp/one file.txt","/tmp/été.wav"],"position":{"x":14.0,"y":32.0}})"},
        {"vireo://drag-leave", {Phase::leave, {}, {}}, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        Harness h;
        const std::string webview = h.listen(c.event, R"({"kind":"Webview","label":"main"})");
        h.listen(c.event, R"({"kind":"App"})");
        const std::size_t before = h.webview().evaluated().size();
        ASSERT_TRUE(h.webview().events().file_drag);
        h.webview().events().file_drag(c.drag);
        const std::vector<Delivery> expected = {
            {std::string(c.event), c.payload, "[" + webview + "]"}};
        EXPECT_EQ(h.deliveries(before), expected);
    }
}

// The microphone and camera: the application's own pages only.
TEST(ShellEventDelivery, MediaCaptureIsForLocalPagesOnly) {
    Harness h;
    const auto& allow = h.webview().events().allow_media;
    ASSERT_TRUE(allow);
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {h.origin + "/capsule", true},
        {h.origin + "/elsewhere?x=1", true},
        {"vireo://localhost/index.html", true},
        {"https://evil.example/capsule", false},
        {"http://localhost:3001/capsule", false},
        {"file:///tmp/page.html", false},
        {"about:blank", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(allow(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace vireo::commands
