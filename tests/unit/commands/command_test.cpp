// The command layer on the headless platform: calls go in through the ipc
// scheme entry point exactly as the page sends them, so lookup, the
// not-found answer of the shell, argument failures, the firewall, the
// dropped-answer guarantee and the worker path are all the real ones.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "page_call.hpp"
#include "vireo/commands/command.hpp"
#include "vireo/commands/target.hpp"
#include "vireo/platform/headless/headless_platform.hpp"

namespace vireo::commands {
namespace {

using platform::headless::HeadlessPlatform;
using namespace std::chrono_literals;

config::Context test_context() {
    config::Context context;
    config::WindowConfig window;
    window.width = 380;
    window.height = 84;
    context.config.app.windows.push_back(window);
    context.config.build.dev_url = url::parse("http://localhost:3000/capsule");
    context.config.build.development = true;
    return context;
}

// Keeps the HTTP status as well, so a test also notices when a failure changes from a normal
// response into an HTTP error.
struct Answer {
    int status = 0;
    std::string kind;  // the response-kind header
    std::string body;
};

// A running application whose bare commands are `table`.
struct Harness {
    // The table is moved into the app's invoke handler. A lambda in it that captures by reference
    // needs its target to outlive this harness.
    explicit Harness(Table table) {
        auto owned = std::make_unique<HeadlessPlatform>();
        // Borrowed before ownership passes to the app on the next line; valid while app exists.
        platform = owned.get();
        app = std::make_unique<shell::App>(std::move(owned), test_context(), std::string(kKey),
                                           invoke_handler(std::move(table)));
        static_cast<void>(app->run([](shell::App&) { return Result<void>(); }));
    }

    // Sends one call from the local page; the answer arrives when it arrives.
    std::future<Answer> send(std::string command, std::string body = "{}") {
        // Held by the callback as well, because a worker command answers after send has returned.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        app->on_ipc_request("main",
                            page_request(command, {body.begin(), body.end()}, "application/json",
                                         "http://localhost:3000"),
                            [promise](bridge::HttpAnswer response) {
                                promise->set_value({response.status, response_kind(response),
                                                    std::string(response.body_text())});
                            });
        return future;
    }

    // Pass the future of an earlier send here to wait for it; tests that must not run the
    // main-thread queue wait on the future directly instead.
    Answer answer_of(std::future<Answer> future) {
        return await_answer(*platform, std::move(future));
    }

    Answer call(std::string command, std::string body = "{}") {
        return answer_of(send(std::move(command), std::move(body)));
    }

    HeadlessPlatform* platform;
    std::unique_ptr<shell::App> app;
};

// A failed command still travels with status 200; the kind header alone tells it from a success.
Answer failure(std::string_view text) {
    return {200, "error", bridge::Json(std::string(text)).dump()};
}
Answer success(const bridge::Json& value) { return {200, "ok", value.dump()}; }

bool operator==(const Answer& a, const Answer& b) {
    return a.status == b.status && a.kind == b.kind && a.body == b.body;
}
std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << a.status << " " << a.kind << " " << a.body;
}

// Reads a first, so when both arguments are bad the failure names a. A missing b counts as 0, so
// {"a":2} gives 2, but a b of the wrong type is still a failure and not a default.
Outcome add(Call& call) {
    auto a = call.arg<int>("a");
    if (!a) return std::move(a).error();
    auto b = call.arg<std::optional<int>>("b");
    if (!b) return std::move(b).error();
    return Json(*a + b->value_or(0));
}

// One function under two names, so the same arguments must give the same result on the main thread
// and on a worker.
Table arithmetic() { return {{"add", RunsOn::main, add}, {"add_later", RunsOn::worker, add}}; }

TEST(CommandLayer, LooksUpByWholeNameAndReadsArgumentsNamingTheCommand) {
    Harness h(arithmetic());
    struct Case {
        std::string command, body;
        Answer expected;
    };
    // Add and add2 show that lookup neither folds case nor accepts a known name as a prefix. The
    // failures for add_later show that the text carries the name the page called, not that of the
    // shared function.
    const Case cases[] = {
        {"add", R"({"a":2,"b":3})", success(5)},
        {"add", R"({"a":2})", success(2)},
        {"add_later", R"({"a":2,"b":3})", success(5)},
        {"Add", R"({"a":1})", failure("Command Add not found")},
        {"add2", R"({"a":1})", failure("Command add2 not found")},
        {"add", R"({})",
         failure("invalid args `a` for command `add`: command add missing required key a")},
        {"add_later", R"({"a":"x"})",
         failure(
             "invalid args `a` for command `add_later`: invalid type: string \"x\", expected i32")},
        {"add", R"({"a":1,"b":true})",
         failure("invalid args `b` for command `add`: invalid type: boolean `true`, expected i32")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.call(c.command, c.body), c.expected) << c.command << " " << c.body;
}

// The command itself is found and started; it fails when add reads a, its first argument, since
// raw bytes have no keys.
TEST(CommandLayer, ABytesPayloadIsAnArgumentFailureOfTheCommand) {
    Harness h(arithmetic());
    // The ipc scheme reads a body of another content type as raw bytes.
    bridge::HttpRequest request =
        page_request("add_later", {1, 2, 3}, "application/octet-stream", "http://localhost:3000");
    std::promise<std::string> body;
    h.app->on_ipc_request("main", std::move(request), [&body](bridge::HttpAnswer response) {
        body.set_value(std::string(response.body.begin(), response.body.end()));
    });
    // Taking the future after the request is sent loses nothing: a value that is already set waits
    // in the promise's shared state.
    auto text = body.get_future();
    // Waits at most about 500 x 10 ms = 5 s. Running the queue between the waits lets through
    // whatever the worker has posted to the main thread.
    for (int i = 0; i < 500 && text.wait_for(10ms) != std::future_status::ready; ++i)
        h.platform->run_pending();
    ASSERT_EQ(text.wait_for(0ms), std::future_status::ready);
    EXPECT_EQ(text.get(),
              bridge::Json("invalid args `a` for command `add_later`: command add_later expected a "
                           "value for key a but the IPC call used a bytes payload")
                  .dump());
}

// Covers a handle taken and discarded, a handle never taken, and one moved to another thread. The
// last shows that returning Later is not itself a dropped answer: the call stays open while the
// handle lives.
TEST(CommandLayer, ACallWhoseAnswerIsDroppedIsAnsweredWithAFailure) {
    Harness h({
        {"forget", RunsOn::main,
         [](Call& call) -> Outcome {
             // The temporary handle dies at the end of this statement, so nothing is left that
             // could answer once the command returns.
             static_cast<void>(call.later());  // taken, then let go
             return Later{};
         }},
        {"forget_later", RunsOn::worker, [](Call&) -> Outcome { return Later{}; }},
        {"answer_later", RunsOn::main,
         [](Call& call) -> Outcome {
             // Answered from another thread after the command returned.
             std::thread([answer = call.later()] { answer.ok(Json("late")); }).detach();
             return Later{};
         }},
    });
    EXPECT_EQ(h.call("forget"), failure("Command forget ended without an answer"));
    EXPECT_EQ(h.call("forget_later"), failure("Command forget_later ended without an answer"));
    EXPECT_EQ(h.call("answer_later"), success("late"));
}

// The text of a std::exception becomes the failure text. A thrown int has none, so the answer
// falls back to one naming the command. The final call uses the same harness, which proves that
// workers still serve after two of the throws happened there.
TEST(CommandLayer, AThrowingCommandIsAnsweredWithItsFailureAndTheApplicationLivesOn) {
    Harness h({
        {"throw_main", RunsOn::main,
         [](Call&) -> Outcome { throw std::runtime_error("main broke"); }},
        {"throw_worker", RunsOn::worker,
         [](Call&) -> Outcome { throw std::runtime_error("worker broke"); }},
        {"throw_odd", RunsOn::worker, [](Call&) -> Outcome { throw 42; }},
        {"ok", RunsOn::worker, [](Call&) -> Outcome { return Json("alive"); }},
    });
    EXPECT_EQ(h.call("throw_main"), failure("main broke"));
    EXPECT_EQ(h.call("throw_worker"), failure("worker broke"));
    EXPECT_EQ(h.call("throw_odd"), failure("Command throw_odd failed"));
    EXPECT_EQ(h.call("ok"), success("alive"));
}

// The callback given to target::ask runs on the main thread with the window's entry, and its
// result becomes the answer of the call. The commands cover a plain value, an ordered one, a void
// result, a failure from the callback and a label without a window.
TEST(CommandLayer, WorkerCommandsRunOffTheMainThreadAndAskItForWindows) {
    Harness h({
        {"where", RunsOn::worker,
         [](Call& call) -> Outcome {
             // A wrong thread is reported as a failure answer, so it shows up in the comparison
             // below with its text.
             if (platform::on_main_thread()) return make_error("ran on the main thread");
             return target::ask(call, call.webview_label(), "window not found",
                                [](shell::WindowEntry& entry) -> Result<Json> {
                                    // Here it is the main thread again.
                                    if (!platform::on_main_thread())
                                        return make_error("answered off the main thread");
                                    return Json(entry.window->inner_size().width);
                                });
         }},
        {"where_other", RunsOn::worker,
         [](Call& call) -> Outcome {
             // No window carries this label, so the third argument becomes the failure text.
             return target::ask(call, "other", "window not found", [](shell::WindowEntry& entry) {
                 return Json(entry.window->inner_size().width);
             });
         }},
        // An ordered value keeps its members' order; a void result answers null.
        {"ordered", RunsOn::worker,
         [](Call& call) -> Outcome {
             return target::ask(call, "main", "window not found", [](shell::WindowEntry&) {
                 return OrderedJson{{"z", 1}, {"a", 2}};
             });
         }},
        {"nothing", RunsOn::worker,
         [](Call& call) -> Outcome {
             return target::ask(call, "main", "window not found",
                                [](shell::WindowEntry&) -> Result<void> { return {}; });
         }},
        {"refused", RunsOn::worker,
         [](Call& call) -> Outcome {
             return target::ask(
                 call, "main", "window not found",
                 [](shell::WindowEntry&) -> Result<void> { return make_error("not now"); });
         }},
    });
    EXPECT_EQ(h.call("where"), success(380));
    EXPECT_EQ(h.call("where_other"), failure("window not found"));
    // Compared as text because success() takes a Json rather than an OrderedJson, and the order of
    // z before a is the point here.
    EXPECT_EQ(h.call("ordered").body, R"({"z":1,"a":2})");
    EXPECT_EQ(h.call("nothing"), success(nullptr));
    EXPECT_EQ(h.call("refused"), failure("not now"));
}

// There are two ways to miss the loop. A question queued before the end but never run gives the
// receive text; one asked after the end cannot be queued and gives the send text. The test fixes
// the order of events so that each command meets its own case.
TEST(CommandLayer, OnceTheLoopHasEndedWorkersGetTheRuntimeErrorTexts) {
    // Declared before the harness, so it is destroyed after it; the worker's lambda holds a
    // reference to it.
    std::promise<void> loop_ended;
    const auto one = [](shell::WindowEntry&) { return Json(1); };
    Harness h({
        // Asks only after the loop has ended: the question cannot be sent.
        {"ask_after_exit", RunsOn::worker,
         [&loop_ended, one](Call& call) -> Outcome {
             loop_ended.get_future().wait();
             return target::ask(call, "main", "window not found", one);
         }},
        // Asks while the loop runs, but the loop ends before it answers.
        {"ask_before_exit", RunsOn::worker,
         [one](Call& call) -> Outcome {
             return target::ask(call, "main", "window not found", one);
         }},
    });

    // Answers leave through the main thread's responder; capture them directly.
    auto first = h.send("ask_before_exit");
    // Watches the queue without running it. Using call() or run_pending() here would answer the
    // question and the first case would be lost.
    for (int i = 0; i < 500 && h.platform->queued_main_tasks() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(h.platform->queued_main_tasks(), 1u) << "the worker never asked";
    // Sent while the loop still runs, so the command can start; it then blocks on loop_ended
    // before it asks.
    auto second = h.send("ask_after_exit");
    h.app->exit(0);
    // Released after exit and not before, or the worker could still queue its question and get the
    // other text.
    loop_ended.set_value();
    // Waits on the future alone: with the loop over, both answers must arrive without the
    // main-thread queue being run.
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(first.get(), failure(shell::kReceiveFailedText));
    EXPECT_EQ(second.get(), failure(shell::kSendFailedText));
}

TEST(CommandLayer, TableNamesKeepTheirOrder) {
    const Table table = arithmetic();
    EXPECT_EQ(table.names(), (std::vector<std::string_view>{"add", "add_later"}));
    // Lookup needs the whole name: add is found, its prefix ad is not.
    EXPECT_NE(table.find("add"), nullptr);
    EXPECT_EQ(table.find("ad"), nullptr);
}

using MainThreadDeathTest = ::testing::Test;

// A suite name ending in DeathTest makes GoogleTest run it ahead of the ordinary suites, before
// their threads exist.
TEST_F(MainThreadDeathTest, AToolkitCallFromAWorkerStopsTheProcessNamingTheCall) {
    // This style starts the test program afresh for the child. A bare fork would copy just the
    // calling thread, while this body needs a worker.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The harness is built inside the statement, so it lives and dies in the child process. The
    // text is a pattern matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
            Harness h({});
            auto* window = h.platform->windows().front();
            h.platform->spawn([window] { window->set_content_size({100, 100}); });
            h.platform->run_pending();
        },
        "Window::set_content_size was called off the main thread");
}

}  // namespace
}  // namespace vireo::commands
