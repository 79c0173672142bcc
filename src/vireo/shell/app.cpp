#include "vireo/shell/app.hpp"

#include <cassert>
#include <utility>

#include "vireo/bridge/fallback.hpp"

#include "vireo/brand.hpp"
#include "vireo/config/placement.hpp"
#include "vireo/shell/fatal.hpp"
#include "vireo/shell/webview_bridge.hpp"

namespace vireo::shell {

struct App::Entry {
    std::string label;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::WebView> webview;
};

App::App(std::unique_ptr<platform::Platform> platform, config::Context context,
         std::string invoke_key, Router router)
    : platform_(std::move(platform)), context_(std::move(context)),
      invoke_key_(std::move(invoke_key)), router_(std::move(router)),
      base_url_(config::base_url(context_.config.build)),
      channel_queue_(std::make_shared<bridge::ChannelDataQueue>()) {
    if (!context_.authority) {
        // A context without access data admits nothing but the bridge's own
        // channel fetch.
        context_.authority = std::make_shared<access::Authority>(access::Manifests{},
                                                                 access::ResolvedTables{});
    }
    // The page fetches large channel messages with this command; it is
    // exempt from the access tables.
    register_group(std::string(brand::kChannelGroup),
                   [queue = channel_queue_](std::string_view command, bridge::Invocation& invocation) {
                       if (command != "fetch") return false;
                       // Only the page that opened a channel may take its data.
                       const bridge::ChannelReader reader{invocation.webview_label,
                                                          invocation.origin.origin()};
                       invocation.responder.respond(
                           bridge::fetch_channel_data(invocation.headers, *queue, reader));
                       return true;
                   });
}

App::~App() {
    // Web views go before their windows.
    for (auto& [label, entry] : windows_) entry->webview.reset();
    windows_.clear();
}

int App::run(SetupHook setup) {
    // SIGTERM, SIGINT and the Quit item: exit handling runs, no close
    // request reaches the page, status 0.
    platform_->on_terminate([] {});
    status_ = platform_->run([this, setup = std::move(setup)] {
        auto created = create_windows();
        if (created) {
            created = setup(*this);
        }
        if (!created) {
            report_fatal("Failed to setup app: " + created.error().message);
            exit(kFatalStatus);
        }
    });
    return status_;
}

void App::exit(int code) { platform_->exit(code); }

Result<void> App::create_windows() {
    for (const auto& window : context_.config.app.windows) {
        if (!window.create) continue;
        if (auto created = create_window(window); !created) return created;
    }
    return {};
}

Result<void> App::create_window(const config::WindowConfig& config) {
    const auto placement = config::compute_placement(config, platform_->monitors());
    const std::string label = config.label;

    platform::WindowEvents window_events;
    window_events.close_requested = [] { return false; };
    window_events.destroyed = [this, label] { on_window_destroyed(label); };
    auto window = platform_->create_window(config, placement, &context_.default_window_icon,
                                           std::move(window_events));
    if (!window) return std::move(window).error();

    auto url = config::page_url(config.url, context_.config.build);
    if (!url) return std::move(url).error();

    platform::WebViewOptions options;
    options.label = label;
    options.url = url->href();
    options.config = &config;
    options.app_identifier = context_.config.identity.identifier;
    options.init_scripts = initialization_scripts(*this, config);

    platform::WebViewEvents events;
    events.ipc_request = [this, label](platform::SchemeRequest request,
                                       platform::SchemeResponder respond) {
        on_ipc_request(label, std::move(request), std::move(respond));
    };
    events.ipc_message = [this, label](std::string text, std::string sender) {
        on_ipc_message(label, std::move(text), std::move(sender));
    };
    events.app_request = [this, label](platform::SchemeRequest request,
                                       platform::SchemeResponder respond) {
        on_app_request(label, std::move(request), std::move(respond));
    };
    auto webview = platform_->create_webview(**window, options, std::move(events));
    if (!webview) return std::move(webview).error();

    auto entry = std::make_unique<Entry>();
    entry->label = label;
    entry->window = std::move(window).value();
    entry->webview = std::move(webview).value();
    windows_[label] = std::move(entry);
    return {};
}

void App::on_window_destroyed(const std::string& label) {
    // The platform is inside the window's own destroy handler: let go of the
    // entry once that handler has returned.
    platform_->post([this, label] {
        auto found = windows_.find(label);
        if (found == windows_.end()) return;
        found->second->webview.reset();
        windows_.erase(found);
        // The last window is gone: an exit request that nothing prevents.
        if (windows_.empty()) exit(0);
    });
}

bool App::has_window(std::string_view label) const {
    assert(platform_->on_main_thread());
    return windows_.find(label) != windows_.end();
}

std::optional<std::string> App::window_of(std::string_view webview_label) const {
    auto found = windows_.find(webview_label);
    if (found == windows_.end()) return std::nullopt;
    return found->second->label;
}

bool App::set_inner_size(std::string_view label, SizeRequest size) {
    auto apply = [this, label = std::string(label), size] {
        auto found = windows_.find(label);
        if (found == windows_.end()) return;
        const LogicalSize points = size.to_logical(found->second->window->scale_factor());
        // The window takes its new size after the current event, so the
        // answer can reach the page first.
        platform_->post([this, label, points] {
            auto again = windows_.find(label);
            if (again != windows_.end()) again->second->window->set_content_size(points);
        });
    };
    if (platform_->on_main_thread()) {
        if (windows_.find(label) == windows_.end()) return false;
        apply();
    } else {
        platform_->post(std::move(apply));
    }
    return true;
}

bool App::evaluate_script(std::string_view label, std::string script) {
    return evaluate(label, std::move(script), false);
}

bool App::evaluate_bridge_script(std::string_view label, std::string script,
                                 bridge::ScriptDelivery delivery) {
    return evaluate(label, std::move(script), delivery == bridge::ScriptDelivery::joined);
}

bool App::evaluate_now(std::string_view label, const std::string& script) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return false;
    found->second->webview->evaluate_script(script);
    return true;
}

bool App::evaluate(std::string_view label, std::string script, bool joinable) {
    if (platform_->on_main_thread()) return evaluate_now(label, script);
    bool post = false;
    {
        std::lock_guard lock(script_mutex_);
        queued_scripts_.push_back({std::string(label), std::move(script), joinable});
        post = !std::exchange(flush_posted_, true);
    }
    if (post) platform_->post([this] { flush_scripts(); });
    return true;
}

namespace {

// A batch is evaluated and the next one begun when another script would take
// it above this many bytes or scripts, so that the page gets its turn between
// batches.
constexpr std::size_t kScriptBatchBytes = 256 * 1024;
constexpr std::size_t kScriptBatchCount = 256;

}  // namespace

void App::flush_scripts() {
    std::vector<QueuedScript> queued;
    {
        std::lock_guard lock(script_mutex_);
        queued.swap(queued_scripts_);
        flush_posted_ = false;
    }
    // A lone script goes as it came; two or more are joined, each in its
    // own try block.
    std::string_view batch_label;
    std::string first;
    std::string batch;
    std::size_t batched = 0;
    auto append = [&batch](const std::string& script) {
        batch += "try { ";
        batch += script;
        batch += "\n} catch (e) { console.error(e) }\n";
    };
    auto finish_batch = [&] {
        if (batched == 1) evaluate_now(batch_label, first);
        if (batched > 1) evaluate_now(batch_label, batch);
        first.clear();
        batch.clear();
        batched = 0;
    };
    for (auto& item : queued) {
        if (!item.joinable) {
            finish_batch();
            evaluate_now(item.label, item.script);
            continue;
        }
        const std::size_t size = (batched == 1 ? first.size() : batch.size()) + item.script.size();
        const bool full = size > kScriptBatchBytes || batched == kScriptBatchCount;
        if (batched > 0 && (item.label != batch_label || full)) finish_batch();
        batch_label = item.label;
        if (batched == 0) {
            first = std::move(item.script);
        } else {
            if (batched == 1) append(first);
            append(item.script);
        }
        ++batched;
    }
    finish_batch();
}

bridge::ChannelContext App::channel_context() {
    bridge::ScriptEvaluator evaluate = [this](std::string_view label, std::string script,
                                              bridge::ScriptDelivery delivery) -> Result<void> {
        if (!evaluate_bridge_script(label, std::move(script), delivery)) {
            return make_error("web view `" + std::string(label) + "` not found");
        }
        return {};
    };
    return bridge::ChannelContext{std::move(evaluate), channel_queue_};
}

void App::register_group(std::string name, access::GroupHandler handler) {
    groups_[std::move(name)] = std::move(handler);
}

void App::on_ipc_request(const std::string& label, platform::SchemeRequest request,
                         platform::SchemeResponder respond) {
    const auto state = windows_.count(label) ? bridge::WebViewState::alive : bridge::WebViewState::gone;
    auto outcome = bridge::handle_ipc_request(to_ipc_request(std::move(request)), state);
    if (auto* answer = std::get_if<bridge::HttpAnswer>(&outcome)) {
        respond(to_scheme_response(std::move(*answer)));
        return;
    }
    auto invocation = std::get<bridge::Invocation>(std::move(outcome));
    invocation.webview_label = label;
    invocation.responder = bridge::make_ipc_responder(
        [respond = std::move(respond)](bridge::HttpAnswer answer) {
            respond(to_scheme_response(std::move(answer)));
        });
    dispatch(std::move(invocation));
}

void App::on_ipc_message(const std::string& label, std::string text, std::string sender_url) {
    const auto state = windows_.count(label) ? bridge::WebViewState::alive : bridge::WebViewState::gone;
    auto outcome = bridge::handle_fallback_message(text, sender_url, state);
    if (auto* script = std::get_if<bridge::FallbackScript>(&outcome)) {
        static_cast<void>(evaluate_bridge_script(label, std::move(script->script)));
        return;
    }
    auto* invocation = std::get_if<bridge::Invocation>(&outcome);
    if (!invocation) return;
    invocation->webview_label = label;
    invocation->responder = bridge::make_fallback_responder(channel_context().evaluate, label,
                                                            invocation->callback, invocation->error);
    dispatch(std::move(*invocation));
}

void App::on_app_request(const std::string& label, platform::SchemeRequest request,
                         platform::SchemeResponder respond) {
    std::string origin;
    if (auto found = windows_.find(label); found != windows_.end()) {
        if (auto page = url::parse(found->second->webview->url())) origin = page->origin();
    }
    respond(serve_asset(context_.assets, request.uri, origin));
}

void App::dispatch(bridge::Invocation invocation) {
    access::DispatchEnvironment env{
        .invoke_key = invoke_key_,
        .authority = *context_.authority,
        .base_url = base_url_,
        .extra_schemes = {},
        .window_of = [this](std::string_view webview) { return window_of(webview); },
        .find_group = [this](std::string_view group) -> const access::GroupHandler* {
            auto found = groups_.find(group);
            return found == groups_.end() ? nullptr : &found->second;
        },
        .router = [this](bridge::Invocation& call) { return router_(*this, call); },
        .diagnostics = {},
    };
    static_cast<void>(access::authorize_and_dispatch(std::move(invocation), env));
}

}  // namespace vireo::shell
