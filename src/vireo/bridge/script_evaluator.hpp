#pragma once
// How the bridge gets a script evaluated in a web view's page.

#include <functional>
#include <string>
#include <string_view>

#include "vireo/base/result.hpp"

namespace vireo::bridge {

// How a queued bridge script may reach the page.
enum class ScriptDelivery {
    // With other queued scripts of the same web view in one evaluation.
    joined,
    // In an evaluation of its own: a script that starts a transfer (the
    // fetch of a large channel message), so that a burst of them does not
    // start all its transfers in one page task.
    alone,
};

// Evaluates `script` in the page of the web view labelled `webview_label`.
// Callable from any thread: the shell runs the script at once on the main
// thread and queues it to the main thread from anywhere else. Fails when the
// web view does not exist (any more); the script's own outcome is not
// reported.
using ScriptEvaluator =
    std::function<Result<void>(std::string_view webview_label, std::string script, ScriptDelivery delivery)>;

}  // namespace vireo::bridge
