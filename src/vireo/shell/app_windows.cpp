// The application's windows: made from their records at start, their
// events turned into shell events, looked up by label from any thread, and
// let go when the platform destroys them.

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "vireo/access/origin.hpp"
#include "vireo/config/placement.hpp"
#include "vireo/shell/app.hpp"
#include "vireo/shell/menus.hpp"
#include "vireo/shell/webview_bridge.hpp"
#include "vireo/shell/window_state.hpp"

namespace vireo::shell {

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

}  // namespace vireo::shell
