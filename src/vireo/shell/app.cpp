#include "vireo/shell/app.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "vireo/access/origin.hpp"
#include "vireo/bridge/ipc_request.hpp"
#include "vireo/config/placement.hpp"
#include "vireo/shell/assets.hpp"
#include "vireo/shell/fatal.hpp"
#include "vireo/shell/menus.hpp"
#include "vireo/shell/webview_bridge.hpp"
#include "vireo/shell/window_state.hpp"

namespace vireo::shell {

namespace {

// The context's access data; a context without any admits no command but
// those every page may call (the bridge's own channel fetch).
const access::Authority& ensure_authority(config::Context& context) {
    if (!context.authority) {
        context.authority =
            std::make_shared<access::Authority>(access::Manifests{}, access::ResolvedTables{});
    }
    return *context.authority;
}

}  // namespace

App::App(std::unique_ptr<platform::Platform> platform, config::Context context,
         std::string invoke_key, InvokeHandler handler)
    : platform_(std::move(platform)),
      context_(std::move(context)),
      invoke_key_(std::move(invoke_key)),
      handler_(std::move(handler)),
      base_url_(config::base_url(context_.config.build)),
      channel_queue_(std::make_shared<bridge::ChannelDataQueue>()),
      scripts_(*platform_,
               [this](std::string_view label, std::string_view origin, const std::string& script) {
                   return evaluate_now(label, origin, script);
               }),
      menus_(std::make_unique<MenuHost>(*platform_,
                                        [this](std::string_view label) -> platform::Window* {
                                            WindowEntry* entry = find(label);
                                            return entry ? entry->window.get() : nullptr;
                                        })),
      dispatch_env_{
          .authority = ensure_authority(context_),
          .base_url = base_url_,
          .extra_schemes = {},
          .window_of = [this](std::string_view webview) { return window_of(webview); },
          .find_group = [this](std::string_view group) -> const access::GroupHandler* {
              auto found = groups_.find(group);
              return found == groups_.end() ? nullptr : &found->second;
          },
          .router = [this](bridge::Invocation& call) { return handler_(*this, call); },
      },
      gate_(access::access_gate(dispatch_env_)) {
    // A request whose web view is gone is answered as the transport answers
    // any request for a web view that is gone.
    platform_->on_unclaimed_request(
        [](platform::Scheme scheme, bridge::HttpRequest request, bridge::HttpResponder respond) {
            respond(scheme == platform::Scheme::ipc
                        ? *bridge::answer_before_parse(request.method, bridge::WebViewState::gone)
                        : unclaimed_asset_answer());
        });
}

App::~App() {
    // Worker tasks may still reach into the application: let them finish
    // (with the loop out of their reach) before anything here goes.
    platform_->shut_down();
    // Menu channels send their end while the web views can still be looked up.
    menus_.reset();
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

Result<void> App::install_default_menu() { return menus_->install_default(context_); }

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

    auto window =
        platform_->create_window({placement.inner_size, placement.position}, window_events(label));
    if (!window) return std::move(window).error();
    apply_window_record(**window, config, &context_.default_window_icon);

    auto url = config::page_url(config.url, context_.config.build);
    if (!url) return std::move(url).error();

    platform::WebViewOptions options;
    options.label = label;
    options.url = url->href();
    options.config = &config;
    options.app_identifier = context_.config.identity.identifier;
    options.init_scripts = initialization_scripts(*this, config);
    // The end-to-end tests play a microphone without a sound server. Only a
    // development build listens to the variable their harness sets; a
    // release build never swaps the real devices out.
    options.mock_capture_devices =
        context_.config.build.development && std::getenv(kMockCaptureVariable) != nullptr;
    options.invoke_key = invoke_key_;
    options.development = context_.config.build.development;
    // Only the application's own pages can call, unless a capability admits
    // remote ones: then the web process sheds nothing by the document.
    if (!dispatch_env_.authority.lock().admits_remote_pages()) {
        options.admitted_documents =
            access::local_document_patterns(base_url_, dispatch_env_.extra_schemes);
    }
    options.message_limit = bridge::kFallbackMessageLimit;

    platform::WebViewEvents events;
    events.ipc_request = [this, label](bridge::HttpRequest request, bridge::HttpResponder respond) {
        on_ipc_request(label, std::move(request), std::move(respond));
    };
    events.ipc_message = [this, label](std::string text, std::string sender, std::string key) {
        on_ipc_message(label, std::move(text), std::move(sender), std::move(key));
    };
    events.ipc_message_held = [this, label](platform::HeldMessage held, std::string sender,
                                            std::string key) {
        on_ipc_message_held(label, held, sender, key);
    };
    events.app_request = [this, label](bridge::HttpRequest request, bridge::HttpResponder respond) {
        on_app_request(label, std::move(request), std::move(respond));
    };
    events.file_drag = [this, label](const platform::FileDrag& drag) { on_file_drag(label, drag); };
    events.allow_media = [this](const std::string& origin_url) {
        return media_allowed(origin_url);
    };
    events.document_committed = [this, label] { on_document_committed(label); };
    auto webview = platform_->create_webview(**window, options, std::move(events));
    if (!webview) return std::move(webview).error();
    show_window(**window, config);

    auto entry = std::make_unique<WindowEntry>();
    entry->label = label;
    entry->config = &config;
    entry->window = std::move(window).value();
    entry->webview = std::move(webview).value();
    windows_[label] = std::move(entry);
    static_cast<void>(resources_.add_window(label));
    static_cast<void>(resources_.add_webview(label));
    {
        std::lock_guard lock(labels_mutex_);
        labels_.push_back(label);
    }
    emit_shell(bridge::shell_events::window_created(label));
    emit_shell(bridge::shell_events::webview_created(label));
    return {};
}

platform::WindowEvents App::window_events(const std::string& label) {
    namespace events = bridge::shell_events;
    platform::WindowEvents out;
    out.close_requested = [this, label] {
        // Decided before the event goes out: a listener for this window (not
        // one for any window) keeps it open.
        const bool held = bridge::close_is_held(listeners_, label);
        emit_shell(events::close_requested(label));
        return held;
    };
    out.destroyed = [this, label] {
        emit_shell(events::destroyed(label));
        on_window_destroyed(label);
    };
    out.resized = [this, label](PhysicalSize size) { emit_shell(events::resized(label, size)); };
    out.moved = [this, label](PhysicalPosition position) {
        emit_shell(events::moved(label, position));
    };
    out.focus_changed = [this, label](bool focused) {
        emit_shell(focused ? events::focused(label) : events::blurred(label));
    };
    out.scale_changed = [this, label](double scale, PhysicalSize size) {
        emit_shell(events::scale_changed(label, scale, size));
    };
    out.theme_changed = [this, label](platform::Appearance appearance) {
        emit_shell(events::theme_changed(label, appearance == platform::Appearance::dark
                                                    ? bridge::Theme::dark
                                                    : bridge::Theme::light));
    };
    return out;
}

void App::on_file_drag(const std::string& label, const platform::FileDrag& drag) {
    namespace events = bridge::shell_events;
    // Every web view here is its window's whole content.
    constexpr auto surface = bridge::DragSurface::webview_window;
    switch (drag.phase) {
        case platform::FileDrag::Phase::enter:
            emit_shell(events::drag_entered(surface, label, drag.paths, drag.position));
            break;
        case platform::FileDrag::Phase::over:
            emit_shell(events::drag_over(surface, label, drag.position));
            break;
        case platform::FileDrag::Phase::drop:
            emit_shell(events::drag_dropped(surface, label, drag.paths, drag.position));
            break;
        case platform::FileDrag::Phase::leave:
            emit_shell(events::drag_left(surface, label));
            break;
    }
}

// Only the application's own pages get the microphone or the camera; a page
// of another origin that the window navigated to does not.
bool App::media_allowed(const std::string& page_url) const {
    const auto page = url::parse(page_url);
    if (!page) return false;
    // A URL without a tuple origin is judged as it is: only the
    // application's own scheme is local then, and a data:, about:, file: or
    // opaque blob: document never is. One with a tuple origin is judged by
    // it, so that a blob: document the product's page made is the product's.
    if (!page->has_tuple_origin()) return access::classify_origin(*page, base_url_).is_local();
    const auto origin = url::parse(page->origin());
    return origin && access::classify_origin(*origin, base_url_).is_local();
}

void App::emit_shell(const bridge::ShellEmit& emit) {
    static_cast<void>(listeners_.emit(emit.name, emit.filter, emit.payload, bound_evaluator()));
}

Result<void> App::emit(const bridge::EventName& event, const bridge::EventPayload& payload) {
    return listeners_.emit(event, bridge::EventFilter::everyone(), payload, bound_evaluator());
}

Result<void> App::emit_to(const bridge::EventTarget& target, const bridge::EventName& event,
                          const bridge::EventPayload& payload) {
    return listeners_.emit(event, bridge::EventFilter::to(target), payload, bound_evaluator());
}

std::uint32_t App::listen(const bridge::EventName& event, bridge::EventTarget target,
                          bridge::AppListener listener) {
    return listeners_.listen_app(event, std::move(target), std::move(listener));
}

void App::on_window_destroyed(const std::string& label) {
    {
        // From now on no thread can queue work for it.
        std::lock_guard lock(labels_mutex_);
        labels_.erase(std::remove(labels_.begin(), labels_.end(), label), labels_.end());
    }
    // The platform is inside the window's own destroy handler: let go of the
    // entry once that handler has returned.
    platform_->post([this, label] {
        auto found = windows_.find(label);
        if (found == windows_.end()) return;
        found->second->webview.reset();
        menus_->forget_window(label);
        resources_.remove_webview(label);
        resources_.remove_window(label);
        windows_.erase(found);
        // The last window is gone: an exit request that nothing prevents.
        if (windows_.empty()) exit(0);
    });
}

void App::on_document_committed(const std::string& label) {
    // Listeners are per document: the new one's registry starts empty, and
    // an old entry would only ever be skipped (or hold the window open).
    listeners_.remove_webview(label);
    resources_.clear_webview(label);
    channel_queue_->drop_webview(label);
    if (menus_) menus_->drop_handlers_of(label);
}

WindowEntry* App::find(std::string_view label) {
    platform::require_main_thread("App::find");
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

bool App::has_window(std::string_view label) const {
    std::lock_guard lock(labels_mutex_);
    return std::find(labels_.begin(), labels_.end(), label) != labels_.end();
}

std::vector<std::string> App::window_labels() const {
    std::lock_guard lock(labels_mutex_);
    std::vector<std::string> labels = labels_;
    std::sort(labels.begin(), labels.end());
    return labels;
}

std::optional<std::string> App::window_of(std::string_view webview_label) const {
    // Each web view sits in the window of the same label.
    if (!has_window(webview_label)) return std::nullopt;
    return std::string(webview_label);
}

bool App::with_window(std::string label, std::function<void(WindowEntry*)> task) {
    if (platform::on_main_thread()) {
        task(find(label));
        return true;
    }
    return platform_->post(
        [this, label = std::move(label), task = std::move(task)] { task(find(label)); });
}

bool App::set_inner_size(std::string_view label, SizeRequest size) {
    if (platform::on_main_thread() && find(label) == nullptr) return false;
    return with_window(std::string(label), [this, size](WindowEntry* entry) {
        if (entry == nullptr) return;
        const LogicalSize points =
            within_window_limits(size.to_logical(entry->window->scale_factor()));
        // The window takes its new size after the current event, so the
        // answer can reach the page first.
        static_cast<void>(platform_->post([this, label = entry->label, points] {
            static_cast<void>(with_window(label, [points](WindowEntry* again) {
                if (again) again->window->set_content_size(points);
            }));
        }));
    });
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
