#pragma once
// How the bridge gets a script evaluated in a web view's page.

#include <functional>
#include <string>
#include <string_view>

#include "vireo/base/result.hpp"
#include "vireo/url/url.hpp"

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

// Evaluates `script` in the page of the web view labelled `webview_label`
// if, when its turn comes on the main thread, the web view still shows a
// document of `origin` (as page_origin writes it). Callable from any thread:
// the shell runs the script at once on the main thread and queues it to the
// main thread from anywhere else. Fails when the web view does not exist
// (any more); the script's own outcome is not reported. A script for a page
// that the web view has left for one of another origin is dropped, which is
// not a failure; a reload of the same origin still gets it (and the page
// then warns about an unknown callback). Answers, channel messages and event
// deliveries go this way.
using BoundScriptEvaluator =
    std::function<Result<void>(std::string_view webview_label, std::string_view origin,
                               std::string script, ScriptDelivery delivery)>;

// The origin a bound script is meant for, from the URL of a page or the
// origin of a call: the serialised origin for a tuple origin; scheme, host
// and port for a URL of another scheme with a host (the application scheme's
// pages); "" (which no page matches) for anything else.
std::string page_origin(const url::Url& url);

}  // namespace vireo::bridge
