// What the shell itself spends on one call, with no engine and no loop in
// between: the request as WebKit hands it over (the same headers and body the
// bench page sends), parsed, authorised, routed to an echo command and
// answered. The end-to-end figures (bench/run) put this beside the engine.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "murmurlet/config/build_context.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/commands/command.hpp"
#include "vireo/platform/headless/headless_platform.hpp"
#include "vireo/shell/app.hpp"

namespace {

// The bench application's echo, through the command layer as every command
// goes.
vireo::shell::InvokeHandler echo_handler() {
    using vireo::commands::Call;
    using vireo::commands::Outcome;
    return vireo::commands::invoke_handler({
        {"echo", vireo::commands::RunsOn::main,
         [](Call& call) -> Outcome {
             return call.invocation().body.json() ? std::move(*call.invocation().body.json())
                                                  : vireo::bridge::Json();
         }},
    });
}

struct Running {
    Running() {
        auto context = murmurlet::config::build_context();
        if (!context) std::abort();
        auto owned = std::make_unique<vireo::platform::headless::HeadlessPlatform>();
        platform = owned.get();
        platform->set_monitors(
            {vireo::Monitor{"m", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1}});
        app = std::make_unique<vireo::shell::App>(std::move(owned), std::move(context).value(),
                                                  "0123456789abcdefghij", echo_handler());
        static_cast<void>(app->run([](vireo::shell::App&) { return vireo::Result<void>(); }));
    }
    vireo::platform::headless::HeadlessPlatform* platform;
    std::unique_ptr<vireo::shell::App> app;
};

constexpr std::string_view kBody = R"({"k":"0123456789ab"})";

vireo::bridge::HttpRequest small_request() {
    vireo::bridge::HttpRequest request;
    request.method = "POST";
    request.uri = "ipc://localhost/echo";
    request.path = "/echo";
    request.headers = {
        {"Origin", "http://localhost:3000"},
        {"Referer", "http://localhost:3000/bench.html?run=1&suite=main"},
        {"Accept", "*/*"},
        {"User-Agent",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 "
         "Safari/605.1.15"},
        {"Content-Type", "application/json"},
        {"Vireo-Callback", "3735928559"},
        {"Vireo-Error", "4023233417"},
        {"Vireo-Invoke-Key", "0123456789abcdefghij"},
    };
    request.body.assign(kBody.begin(), kBody.end());
    return request;
}

void PrimaryInvoke(benchmark::State& state) {
    Running running;
    const auto request = small_request();
    int answered = 0;
    for (auto _ : state) {
        running.app->on_ipc_request("main", request,
                                    [&answered](vireo::bridge::HttpAnswer response) {
                                        answered += response.status == 200;
                                        benchmark::DoNotOptimize(response);
                                    });
    }
    if (answered != static_cast<int>(state.iterations()))
        state.SkipWithError("a call was not answered");
}
BENCHMARK(PrimaryInvoke);

void FallbackInvoke(benchmark::State& state) {
    Running running;
    const std::string text =
        R"({"cmd":"echo","callback":3735928559,"error":4023233417,)"
        R"("options":{"customProtocolIpcBlocked":true},)"
        R"("payload":{"k":"0123456789ab"},"__VIREO_INVOKE_KEY__":"0123456789abcdefghij"})";
    auto* webview = running.platform->webviews().front();
    const std::size_t before = webview->evaluated().size();
    for (auto _ : state)
        running.app->on_ipc_message("main", text, "http://localhost:3000/bench.html");
    if (webview->evaluated().size() - before != static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("a call was not answered");
    }
}
BENCHMARK(FallbackInvoke)->Iterations(200000);  // the headless view keeps every script

// A 1 KiB JSON message made into its script (evaluated at once: this is the
// main thread).
void ChannelSend1KiB(benchmark::State& state) {
    Running running;
    auto channel =
        vireo::bridge::Channel(running.app->channel_context(), "main", 7, "http://localhost:3000");
    const std::string message = "\"" + std::string(1022, 'a') + "\"";
    for (auto _ : state) {
        if (!channel.send_json_text(message)) state.SkipWithError("send failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
}
BENCHMARK(ChannelSend1KiB)->Iterations(200000);  // the headless view keeps every script

}  // namespace

BENCHMARK_MAIN();
