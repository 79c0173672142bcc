#pragma once
// Scripts that other threads ask to have evaluated in a web view: queued in
// order and evaluated on the main thread. Bridge scripts that meet in one
// turn of the loop are joined into one evaluation, each in its own try
// block, so that a page callback that throws does not stop the ones after
// it.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vireo/bridge/script_evaluator.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::shell {

class ScriptQueue {
public:
    // Evaluates one script in the web view labelled `label` on the main
    // thread, if `origin` is empty or the origin of the page it shows; false
    // when that web view is gone.
    using Evaluate = std::function<bool(std::string_view label, std::string_view origin,
                                        const std::string& script)>;

    ScriptQueue(platform::Platform& platform, Evaluate evaluate)
        : platform_(platform), evaluate_(std::move(evaluate)) {}

    // From any thread other than the main one. False when the loop can no
    // longer be reached.
    // Scripts are joined only with scripts for the same web view and origin.
    bool push(std::string_view label, std::string_view origin, std::string script,
              bridge::ScriptDelivery delivery);

    // A batch is evaluated and the next one begun when another script would
    // take it above this many bytes or scripts, so that the page gets its
    // turn between batches.
    static constexpr std::size_t kBatchBytes = 256 * 1024;
    static constexpr std::size_t kBatchCount = 256;

private:
    void flush();

    struct Queued {
        std::string label;
        std::string origin;
        std::string script;
        bridge::ScriptDelivery delivery;
    };
    platform::Platform& platform_;
    Evaluate evaluate_;
    std::mutex mutex_;
    std::vector<Queued> queued_;
    bool flush_posted_ = false;
};

}  // namespace vireo::shell
