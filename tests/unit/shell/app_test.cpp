#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "vireo/platform/headless/headless_platform.hpp"
#include "vireo/shell/app.hpp"

namespace vireo::shell {
namespace {

using platform::headless::HeadlessPlatform;

const std::array<std::uint8_t, 4 * 4 * 4> kPixels{};

config::Context test_context(bool development = true) {
    config::Context context;
    config::WindowConfig window;
    window.center = true;
    window.width = 380;
    window.height = 84;
    window.min_width = 380;
    window.max_width = 380;
    window.min_height = 84;
    window.resizable = false;
    window.title = "Capsule";
    context.config.app.windows.push_back(window);
    config::WindowConfig hidden = window;
    hidden.label = "never";
    hidden.create = false;
    context.config.app.windows.push_back(hidden);
    context.config.identity.identifier = "com.example.test";
    context.config.build.dev_url = url::parse("http://localhost:3000/capsule");
    context.config.build.frontend_url = url::parse("https://example.com/capsule");
    context.config.build.development = development;
    context.default_window_icon = config::Icon{kPixels, 4, 4};
    return context;
}

struct Harness {
    explicit Harness(double scale = 1, bool development = true) {
        auto owned = std::make_unique<HeadlessPlatform>();
        platform = owned.get();
        Monitor monitor{"m", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, scale};
        platform->set_monitors({monitor});
        app = std::make_unique<App>(std::move(owned), test_context(development), "k",
                                    [](App&, bridge::Invocation&) { return false; });
    }
    HeadlessPlatform* platform;
    std::unique_ptr<App> app;
};

TEST(App, CreatesTheConfiguredWindowCentredWithItsIconAndPage) {
    for (const bool development : {true, false}) {
        Harness h(1, development);
        EXPECT_EQ(h.app->run([](App&) { return Result<void>(); }), 0);
        ASSERT_EQ(h.platform->windows().size(), 1u);  // `create` false is skipped
        const auto* window = h.platform->windows().front();
        EXPECT_EQ(window->state().title, "Capsule");
        EXPECT_EQ(window->position(), (LogicalPosition{770, 498}));
        EXPECT_EQ(window->inner_size(), (PhysicalSize{380, 84}));
        ASSERT_NE(window->icon(), nullptr);
        EXPECT_EQ(window->icon()->rgba.data(), kPixels.data());  // referenced, not copied
        ASSERT_EQ(h.platform->webviews().size(), 1u);
        EXPECT_EQ(h.platform->webviews().front()->url(),
                  development ? "http://localhost:3000/capsule" : "https://example.com/capsule");
        EXPECT_EQ(h.platform->webviews().front()->options().app_identifier, "com.example.test");
        EXPECT_FALSE(h.platform->exited());
    }
}

// A scheme request that reaches no web view's handler (its web view is gone)
// is answered by the shell, as the transport answers for a web view that is
// gone; the backend only carries it.
TEST(App, AnswersSchemeRequestsThatNoWebViewClaims) {
    struct Case {
        platform::Scheme scheme;
        std::string method;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {platform::Scheme::ipc, "POST", 500, "failed to acquire webview reference"},
        {platform::Scheme::ipc, "GET", 405, "only POST and OPTIONS are allowed"},
        {platform::Scheme::ipc, "OPTIONS", 200, ""},
        {platform::Scheme::app, "GET", 500, "failed to acquire webview reference"},
    };
    Harness h;
    ASSERT_TRUE(h.platform->unclaimed_requests());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        bridge::HttpRequest request;
        request.method = c.method;
        request.uri = "ipc://localhost/plugin%3Awindow%7Ctitle";
        bool read = false;
        request.read_body = [&read](std::uint8_t*, std::size_t) -> Result<std::size_t> {
            read = true;
            return std::size_t{0};
        };
        std::optional<bridge::HttpAnswer> answer;
        h.platform->unclaimed_requests()(c.scheme, std::move(request),
                                         [&answer](bridge::HttpAnswer given) { answer = given; });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body_text(), c.body);
        EXPECT_FALSE(read);  // nothing is read for a request that no one takes
    }
}

TEST(App, EndsWithStatusZeroWhenTheLastWindowIsClosed) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    h.platform->windows().front()->request_close();
    h.platform->run_pending();
    EXPECT_TRUE(h.platform->exited());
    EXPECT_EQ(h.platform->exit_code(), 0);
    EXPECT_FALSE(h.app->has_window("main"));
}

TEST(App, TerminationEndsWithStatusZeroWithoutACloseRequest) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    h.platform->terminate();
    EXPECT_TRUE(h.platform->exited());
    EXPECT_EQ(h.platform->exit_code(), 0);
    EXPECT_TRUE(h.app->has_window("main"));
}

TEST(App, AFailingSetupHookEndsWithStatus101) {
    Harness h;
    testing::internal::CaptureStderr();
    const int status = h.app->run([](App&) -> Result<void> { return make_error("boom"); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 101);
    EXPECT_NE(err.find("Failed to setup app: boom"), std::string::npos) << err;
}

TEST(App, SetInnerSizeConvertsPhysicalPixelsWithTheScaleFactorAfterTheCurrentEvent) {
    struct Case {
        double scale;
        PhysicalSize request;
        LogicalSize expected_request;
        PhysicalSize expected_inner;  // after the window's constraints
    } cases[] = {
        {1, {380, 360}, {380, 360}, {380, 360}},
        {1, {380, 76}, {380, 76}, {380, 84}},
        {2, {380, 360}, {190, 180}, {760, 360}},
        {2, {380, 76}, {190, 38}, {760, 168}},
    };
    for (const auto& c : cases) {
        Harness h(c.scale);
        static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
        auto* window = h.platform->windows().front();
        ASSERT_TRUE(h.app->set_inner_size("main", SizeRequest::of(c.request)));
        EXPECT_TRUE(window->size_requests().empty());  // not yet: queued
        h.platform->run_pending();
        ASSERT_EQ(window->size_requests().size(), 1u);
        EXPECT_EQ(window->size_requests().front(), c.expected_request);
        EXPECT_EQ(window->inner_size(), c.expected_inner);
    }
}

TEST(App, SetInnerSizeOfAMissingWindowIsNotDelivered) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    EXPECT_FALSE(h.app->set_inner_size("other", SizeRequest::of(PhysicalSize{1, 1})));
}

TEST(App, RequestsApplyInOrderSoTheLastOneWins) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    ASSERT_TRUE(h.app->set_inner_size("main", SizeRequest::of(PhysicalSize{380, 360})));
    ASSERT_TRUE(h.app->set_inner_size("main", SizeRequest::of(PhysicalSize{380, 76})));
    h.platform->run_pending();
    EXPECT_EQ(h.platform->windows().front()->inner_size(), (PhysicalSize{380, 84}));
}

// Runs `work` on a worker thread of the running app, lets the main thread
// run only once it has finished, and returns the scripts its web view
// evaluated then.
std::vector<std::string> evaluated_during(const std::function<void(App&)>& work) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    auto* webview = h.platform->webviews().front();
    const std::size_t before = webview->evaluated().size();
    std::promise<void> done;
    h.platform->spawn([&work, &app = *h.app, &done] {
        work(app);
        done.set_value();
    });
    done.get_future().wait();
    h.platform->run_pending();
    return {webview->evaluated().begin() + static_cast<long>(before), webview->evaluated().end()};
}

TEST(App, ScriptsFromOtherThreadsAreEvaluatedInOrderWithBridgeScriptsJoined) {
    const auto evaluated = evaluated_during([](App& app) {
        EXPECT_TRUE(app.evaluate_bridge_script("main", "a(1)"));
        EXPECT_TRUE(app.evaluate_bridge_script("main", "a(2)"));
        EXPECT_TRUE(app.evaluate_script("main", "let plain = 3"));
        EXPECT_TRUE(app.evaluate_bridge_script("main", "a(4)"));
        EXPECT_TRUE(app.evaluate_bridge_script("main", "fetch(5)", bridge::ScriptDelivery::alone));
        // No web view is labelled "other": refused at once, as on the main thread.
        EXPECT_FALSE(app.evaluate_bridge_script("other", "a(5)"));
        EXPECT_TRUE(app.evaluate_bridge_script("main", "a(6)"));
        EXPECT_TRUE(app.evaluate_bridge_script("main", "a(7)"));
    });
    // Each joined script in its own try block, so one that throws does not
    // stop the rest; a lone one as it came; "other" has no web view.
    const std::vector<std::string> expected = {
        "try { a(1)\n} catch (e) { console.error(e) }\n"
        "try { a(2)\n} catch (e) { console.error(e) }\n",
        "let plain = 3",
        "a(4)",
        "fetch(5)",
        "try { a(6)\n} catch (e) { console.error(e) }\n"
        "try { a(7)\n} catch (e) { console.error(e) }\n",
    };
    EXPECT_EQ(evaluated, expected);
}

TEST(App, JoinedScriptsAreCutIntoBatchesOfBoundedSize) {
    const std::string big = "a('" + std::string(100 * 1024, 'x') + "')";
    const auto evaluated = evaluated_during([&big](App& app) {
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(app.evaluate_bridge_script("main", big));
    });
    std::vector<std::size_t> counts;
    for (const std::string& script : evaluated) {
        std::size_t n = 0;
        for (auto at = script.find(big); at != std::string::npos; at = script.find(big, at + 1))
            ++n;
        counts.push_back(n);
    }
    // 256 KiB hold two of these.
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 2, 1}));
}

TEST(App, ScriptsForAMissingWebViewOnTheMainThreadAreRefused) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    EXPECT_FALSE(h.app->evaluate_bridge_script("other", "a(1)"));
    EXPECT_TRUE(h.app->evaluate_bridge_script("main", "a(1)"));
    EXPECT_EQ(h.platform->webviews().front()->evaluated().back(), "a(1)");
}

// Scripts meant for one page reach the web view only while it shows a
// document of that page's origin: a reload keeps them, another origin's
// page never gets them.
TEST(App, BoundScriptsReachOnlyAPageOfTheirOrigin) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    auto* webview = h.platform->webviews().front();
    const std::string origin = "http://localhost:3000";
    ASSERT_EQ(webview->url(), "http://localhost:3000/capsule");
    const std::size_t before = webview->evaluated().size();
    auto since = [&] {
        return std::vector<std::string>(webview->evaluated().begin() + static_cast<long>(before),
                                        webview->evaluated().end());
    };

    EXPECT_TRUE(h.app->evaluate_bridge_script_for("main", origin, "a(1)"));
    webview->load_url("http://localhost:3000/capsule?again");  // a reload of the same origin
    EXPECT_TRUE(h.app->evaluate_bridge_script_for("main", origin, "a(2)"));
    webview->load_url("https://evil.test/capsule");
    // Dropped, yet not a failure: the web view is there.
    EXPECT_TRUE(h.app->evaluate_bridge_script_for("main", origin, "a(3)"));
    EXPECT_TRUE(h.app->evaluate_bridge_script_for("main", "https://evil.test", "b(4)"));
    EXPECT_TRUE(h.app->evaluate_bridge_script_for("main", "", "c(5)"));  // no origin: no page
    EXPECT_FALSE(h.app->evaluate_bridge_script_for("other", origin, "a(6)"));
    EXPECT_EQ(since(), (std::vector<std::string>{"a(1)", "a(2)", "b(4)"}));

    // Queued from a worker: the origin is checked when the script's turn
    // comes, and scripts for different origins are not joined.
    webview->load_url("http://localhost:3000/capsule");
    std::promise<void> queued;
    h.platform->spawn([&app = *h.app, &queued, &origin] {
        EXPECT_TRUE(app.evaluate_bridge_script_for("main", origin, "q(1)"));
        EXPECT_TRUE(app.evaluate_bridge_script_for("main", origin, "q(2)"));
        EXPECT_TRUE(app.evaluate_bridge_script_for("main", "https://evil.test", "e(3)"));
        queued.set_value();
    });
    queued.get_future().wait();
    webview->load_url("https://evil.test/");  // before the queue is flushed
    h.platform->run_pending();
    EXPECT_EQ(since(), (std::vector<std::string>{"a(1)", "a(2)", "b(4)", "e(3)"}));
}

// An answer of the fallback transport that arrives after the web view went
// to another origin's page is not evaluated there; after a reload of the
// same origin it is (and the page warns that the callback is unknown).
TEST(App, FallbackAnswersAreBoundToTheOriginThatAsked) {
    for (const bool same_origin : {true, false}) {
        SCOPED_TRACE(same_origin ? "reload" : "another origin");
        auto owned = std::make_unique<HeadlessPlatform>();
        HeadlessPlatform* platform = owned.get();
        Monitor monitor{"m", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1};
        platform->set_monitors({monitor});
        std::vector<bridge::Responder> held;
        App app(std::move(owned), test_context(), "k",
                [&held](App&, bridge::Invocation& invocation) {
                    held.push_back(invocation.responder);
                    return true;
                });
        static_cast<void>(app.run([](App&) { return Result<void>(); }));
        auto* webview = platform->webviews().front();
        const std::size_t before = webview->evaluated().size();

        app.on_ipc_message(
            "main",
            R"({"cmd":"later","callback":7,"error":8,"payload":{},"__VIREO_INVOKE_KEY__":"k"})",
            "http://localhost:3000");
        ASSERT_EQ(held.size(), 1u);
        webview->load_url(same_origin ? "http://localhost:3000/capsule"
                                      : "http://127.0.0.1:3000/capsule");
        held[0].respond(bridge::Response::ok(nullptr));
        platform->run_pending();
        const std::vector<std::string> evaluated(
            webview->evaluated().begin() + static_cast<long>(before), webview->evaluated().end());
        if (same_origin) {
            EXPECT_EQ(evaluated,
                      std::vector<std::string>{"window.__VIREO_INTERNALS__.runCallback(7, null, "
                                               "\"http://localhost:3000\")"});
        } else {
            EXPECT_TRUE(evaluated.empty());
        }
    }
}

// The application's own way in: its access decision comes before any body.
// A page of another origin gets the access refusal for an ipc call and for a
// fallback message, and any method but GET and HEAD on the application
// scheme gets 405; none of them has a byte of its body read (the reader
// counts) or its message parsed (the payload nests deeper than any parse
// takes).
TEST(App, RequestsThatWillBeRefusedHaveNoBodyRead) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    auto* webview = h.platform->webviews().front();
    int reads = 0;
    const auto counting = [&reads](std::uint8_t*, std::size_t) -> Result<std::size_t> {
        ++reads;
        return std::size_t{0};
    };

    const struct {
        const char* origin;
        const char* command;
        int status;
        std::string body;
    } calls[] = {
        {"https://elsewhere.example", "resize_window", 200,
         R"("Command resize_window not allowed by ACL")"},
        {"https://elsewhere.example", "plugin:__VIREO_CHANNEL__|fetch", 200,
         R"("Command plugin:__VIREO_CHANNEL__|fetch not allowed by ACL")"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.command);
        bridge::HttpRequest request;
        request.method = "POST";
        request.path = std::string("/") + c.command;
        request.headers.add("Content-Type", "application/json");
        request.headers.add("Vireo-Invoke-Key", "k");
        request.headers.add("Origin", c.origin);
        request.headers.add("Vireo-Callback", "1");
        request.headers.add("Vireo-Error", "2");
        request.read_body = counting;
        std::optional<bridge::HttpAnswer> answer;
        h.app->on_ipc_request("main", std::move(request),
                              [&answer](bridge::HttpAnswer given) { answer = std::move(given); });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body_text(), c.body);
    }
    EXPECT_EQ(reads, 0);

    const std::size_t before = webview->evaluated().size();
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    h.app->on_ipc_message(
        "main", R"({"cmd":"resize_window","callback":7,"error":8,"payload":)" + deep + "}",
        "https://elsewhere.example", "k");
    h.platform->run_pending();
    ASSERT_EQ(webview->evaluated().size(), before + 1);
    EXPECT_EQ(
        webview->evaluated().back(),
        R"(window.__VIREO_INTERNALS__.runCallback(8, "Command resize_window not allowed by ACL", )"
        R"("https://elsewhere.example"))");

    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH", "GET", "HEAD"}) {
        SCOPED_TRACE(method);
        bridge::HttpRequest request;
        request.method = method;
        request.uri = "vireo://localhost/index.html";
        request.path = "/index.html";
        request.read_body = counting;
        std::optional<bridge::HttpAnswer> answer;
        h.app->on_app_request("main", std::move(request),
                              [&answer](bridge::HttpAnswer given) { answer = std::move(given); });
        ASSERT_TRUE(answer);
        const bool served = std::string_view(method) == "GET" || std::string_view(method) == "HEAD";
        if (served) {
            // No asset in this context: the asset failure, not the method's.
            EXPECT_EQ(answer->status, 500);
            EXPECT_EQ(answer->header("Allow"), nullptr);
        } else {
            EXPECT_EQ(answer->status, 405);
            EXPECT_EQ(answer->body_text(), "Method Not Allowed");
            ASSERT_NE(answer->header("Allow"), nullptr);
            EXPECT_EQ(*answer->header("Allow"), "GET, HEAD");
            ASSERT_NE(answer->header("Access-Control-Allow-Origin"), nullptr);
            EXPECT_EQ(*answer->header("Access-Control-Allow-Origin"), "http://localhost:3000");
        }
    }
    EXPECT_EQ(reads, 0);
}

// Capture is decided on the origin of the page's URL: the development
// server's pages (and documents they made, such as their blob: URLs) and the
// application's own scheme are local; another origin, and an opaque one
// whatever its text, are not.
TEST(App, MediaCaptureOnlyForAPageOfALocalOrigin) {
    Harness h;
    static_cast<void>(h.app->run([](App&) { return Result<void>(); }));
    const auto& allow = h.platform->webviews().front()->events().allow_media;
    ASSERT_TRUE(allow);
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://localhost:3000/capsule", true},
        {"http://localhost:3000/other?x#y", true},
        {"blob:http://localhost:3000/3f1c", true},
        {"vireo://localhost/index.html", true},
        {"http://localhost:3001/capsule", false},
        {"http://127.0.0.1:3000/capsule", false},
        {"https://elsewhere.example/", false},
        {"data:text/html,<p>localhost:3000</p>", false},
        {"about:blank", false},
        {"blob:null/3f1c", false},
        {"file:///capsule", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(allow(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace vireo::shell
