#pragma once
// One call as a page sends it: a POST to the ipc scheme with the bridge's
// headers, and its answer awaited while the headless loop runs. The
// harnesses of the command layer and of the capsule application both call
// this way, each keeping the parts of the answer it compares.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vireo/bridge/http.hpp"
#include "vireo/platform/headless/headless_platform.hpp"

namespace vireo::commands {

inline constexpr std::string_view kKey = "0123456789abcdefghij";

// The request a page of `origin` sends for `command`, with the right key.
inline bridge::HttpRequest page_request(std::string_view command, std::vector<std::uint8_t> body,
                                        std::string type, std::string origin) {
    bridge::HttpRequest request;
    request.method = "POST";
    request.uri = "ipc://localhost/" + std::string(command);
    request.path = "/" + std::string(command);
    request.headers = {{"Origin", std::move(origin)},
                       {"Content-Type", std::move(type)},
                       {"Vireo-Callback", "1"},
                       {"Vireo-Error", "2"},
                       {"Vireo-Invoke-Key", std::string(kKey)}};
    request.body = std::move(body);
    return request;
}

// The response-kind header of an answer ("ok", "error"), or "" without one.
inline std::string response_kind(const bridge::HttpAnswer& answer) {
    for (const auto& [name, value] : answer.headers) {
        if (name == "Vireo-Response") return value;
    }
    return {};
}

// Runs the loop until the call is answered (worker commands answer from
// their thread), with a bound so that a lost answer fails the test rather
// than hanging it.
template <class Answer>
Answer await_answer(platform::headless::HeadlessPlatform& platform, std::future<Answer> future) {
    using namespace std::chrono_literals;
    for (int i = 0; i < 500; ++i) {
        platform.run_pending();
        if (future.wait_for(10ms) == std::future_status::ready) return future.get();
    }
    ADD_FAILURE() << "the call was never answered";
    return {};
}

}  // namespace vireo::commands
