// The application's bridge entry points: both transports, the application
// scheme, and the hand-over of each call to authorization and dispatch.

#include <utility>

#include "vireo/bridge/fallback.hpp"
#include "vireo/shell/app.hpp"
#include "vireo/shell/assets.hpp"
#include "vireo/shell/webview_bridge.hpp"

namespace vireo::shell {

// Commands get the same evaluator that carries answers and events, so channel messages pass the
// same check on the shown page's origin.
bridge::ChannelContext App::channel_context() {
    return bridge::ChannelContext{evaluator_, channel_queue_};
}

// The limit is stored first because the next line moves `name` away. A limit of 0 adds no entry to
// the limit table, and a group registered again under the same name replaces the handler.
void App::register_group(std::string name, access::GroupHandler handler, std::size_t body_limit) {
    if (body_limit != 0) group_body_limits_[name] = body_limit;
    groups_[std::move(name)] = std::move(handler);
}

void App::on_ipc_request(const std::string& label, bridge::HttpRequest request,
                         bridge::HttpResponder respond) {
    // `find` insists on the main thread. A missing entry does not end the call here: the state
    // goes along, and the bridge decides what the outcome is.
    const auto state = find(label) ? bridge::WebViewState::alive : bridge::WebViewState::gone;
    auto outcome = bridge::handle_ipc_request(std::move(request), state, invoke_key_,
                                              bridge::kIpcBodyLimit, gate_, label);
    if (auto* answer = std::get_if<bridge::HttpAnswer>(&outcome)) {
        respond(std::move(*answer));
        return;
    }
    if (std::holds_alternative<bridge::IpcDropped>(outcome)) {
        // No answer: the responder goes unused, as for any wrong key.
        mismatch_log_.dropped();
        return;
    }
    // Only an Invocation may be left by now. `std::get` throws on anything else, so a new kind of
    // outcome needs its own branch above.
    auto invocation = std::get<bridge::Invocation>(std::move(outcome));
    // The label is the one bound into the platform's callback when the web view was made, not
    // something the request says.
    invocation.webview_label = label;
    // `respond` is moved into the responder only after both early returns, so it is used by the
    // ready answer or by the call, not by both.
    invocation.responder = bridge::make_ipc_responder(std::move(respond));
    dispatch(std::move(invocation));
}

void App::on_ipc_message(const std::string& label, std::string text, std::string sender_origin,
                         std::string relay_key) {
    const auto state = find(label) ? bridge::WebViewState::alive : bridge::WebViewState::gone;
    auto outcome = bridge::handle_fallback_message(text, sender_origin, state, invoke_key_,
                                                   relay_key, gate_, label);
    // False means the outcome holds an Invocation, which is why the pointer below is used without
    // a null check.
    if (settle_fallback_outcome(label, outcome)) return;
    auto* invocation = std::get_if<bridge::Invocation>(&outcome);
    invocation->webview_label = label;
    // The answer is bound to the origin that made the call: if the web view shows another origin's
    // page by then, `evaluate_now` drops the script. The responder must be built before the
    // invocation is moved into `dispatch`.
    invocation->responder =
        bridge::make_fallback_responder(evaluator_, label, bridge::page_origin(invocation->origin),
                                        invocation->callback, invocation->error);
    dispatch(std::move(*invocation));
}

void App::on_ipc_message_held(const std::string& label, const platform::HeldMessage& held,
                              std::string_view sender_origin, std::string_view relay_key) {
    const auto state = find(label) ? bridge::WebViewState::alive : bridge::WebViewState::gone;
    auto outcome = bridge::handle_held_message(held.reason, held.head, held.size, sender_origin,
                                               state, invoke_key_, relay_key, gate_, label);
    // A held message is never dispatched: at most a script is evaluated or a drop is counted.
    static_cast<void>(settle_fallback_outcome(label, outcome));
}

bool App::settle_fallback_outcome(const std::string& label, bridge::FallbackOutcome& outcome) {
    if (auto* script = std::get_if<bridge::FallbackScript>(&outcome)) {
        static_cast<void>(evaluate_bridge_script(label, std::move(script->script)));
        return true;
    }
    if (std::holds_alternative<bridge::FallbackDropped>(outcome)) {
        mismatch_log_.dropped();
        return true;
    }
    // Any further kind of outcome counts as settled, so callers may rely on false meaning an
    // Invocation.
    return !std::holds_alternative<bridge::Invocation>(outcome);
}

void App::on_app_request(const std::string& label, bridge::HttpRequest request,
                         bridge::HttpResponder respond) {
    // Stays empty when the window is gone or its URL does not parse. It only fills the
    // `Access-Control-Allow-Origin` header of the refusal and of the not-found answer.
    std::string origin;
    if (WindowEntry* entry = find(label)) {
        if (auto page = url::parse(entry->webview->url())) origin = page->origin();
    }
    // Assets are only read: the body of any other request stays unread.
    if (auto refused = refuse_method(request.method, origin)) {
        respond(std::move(*refused));
        return;
    }
    respond(serve_asset(context_.assets, context_.config.app.security, request.uri, origin));
}

// The result is discarded here, so callers set the responder before they hand the invocation over.
void App::dispatch(bridge::Invocation invocation) {
    static_cast<void>(access::authorize_and_dispatch(std::move(invocation), dispatch_env_));
}

}  // namespace vireo::shell
