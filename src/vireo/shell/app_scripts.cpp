// Scripts for the pages: evaluated at once on the main thread, queued to it
// from anywhere else, and for a script meant for one origin's page, dropped
// when the web view shows another origin's document by its turn.

#include <utility>

#include "vireo/shell/app.hpp"

namespace vireo::shell {

bridge::BoundScriptEvaluator App::make_evaluator() {
    return [this](std::string_view label, std::string_view origin, std::string script,
                  bridge::ScriptDelivery delivery) -> Result<void> {
        if (!evaluate_bridge_script_for(label, origin, std::move(script), delivery)) {
            return make_error("web view `" + std::string(label) + "` not found");
        }
        return {};
    };
}

bool App::evaluate_script(std::string_view label, std::string script) {
    return evaluate(label, {}, std::move(script), bridge::ScriptDelivery::alone);
}

bool App::evaluate_bridge_script(std::string_view label, std::string script,
                                 bridge::ScriptDelivery delivery) {
    return evaluate(label, {}, std::move(script), delivery);
}

bool App::evaluate_bridge_script_for(std::string_view label, std::string_view origin,
                                     std::string script, bridge::ScriptDelivery delivery) {
    // No origin names no page: nothing could receive it.
    if (origin.empty()) return has_window(label);
    return evaluate(label, origin, std::move(script), delivery);
}

const std::string& App::shown_origin(WindowEntry& entry) {
    // The URL changes only when a navigation commits; parse it once per URL.
    std::string url = entry.webview->url();
    if (url != entry.shown_url) {
        auto parsed = url::parse(url);
        entry.shown_origin = parsed ? bridge::page_origin(*parsed) : std::string();
        entry.shown_url = std::move(url);
    }
    return entry.shown_origin;
}

bool App::evaluate_now(std::string_view label, std::string_view origin, const std::string& script) {
    WindowEntry* entry = find(label);
    if (entry == nullptr) return false;
    // Meant for a page that is no longer shown: another origin's document
    // must not receive it.
    if (!origin.empty() && shown_origin(*entry) != origin) return true;
    entry->webview->evaluate_script(script);
    return true;
}

bool App::evaluate(std::string_view label, std::string_view origin, std::string script,
                   bridge::ScriptDelivery delivery) {
    if (platform::on_main_thread()) return evaluate_now(label, origin, script);
    // A web view that is gone already fails here; one that goes while the
    // script waits drops it on the main thread, and so does one that shows
    // another origin's page by then.
    if (!has_window(label)) return false;
    return scripts_.push(label, origin, std::move(script), delivery);
}

}  // namespace vireo::shell
