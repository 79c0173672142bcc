#include "vireo/platform/gtk/webview.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "vireo/brand.hpp"
#include "vireo/bridge/invocation.hpp"
#include "vireo/bridge/scripts.hpp"
#include "vireo/platform/gtk/gobject_ptr.hpp"
#include "vireo/platform/gtk/page_requests.hpp"
#include "vireo/platform/gtk/relay_script.hpp"
#include "vireo/platform/gtk/scheme.hpp"
#include "vireo/platform/gtk/window.hpp"
#include "vireo/platform/gtk_scripts.hpp"

namespace vireo::platform::gtk {
namespace {

// The world the relay script and the native message handler share: no page
// script sees the handler.
constexpr const char* kRelayWorld = "vireo";
constexpr const char* kWebViewKey = "vireo-webview";
constexpr const char* kContentRulesId = "vireo-shed";
// How much of a message over the limit is kept for the shell to read.
constexpr std::size_t kHeldHeadBytes = 64 * 1024;

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
    WebKitUserScript* script =
        world
            ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// The content rules (WebKit's JSON form) that block requests to the shell's
// schemes made by a document that is not admitted: by its top document's URL
// (which also covers every frame of a foreign page), and by the frame's own
// URL (a foreign frame inside an admitted page). A frame of about: or blob:
// URL has its creator's origin and is judged by the top document only.
// Documents themselves of the application scheme are never blocked: the
// rules stop requests, not navigations.
std::string content_rules(const std::vector<std::string>& admitted) {
    bridge::Json top = bridge::Json::array();
    bridge::Json frame = bridge::Json::array({"^about:"});
    for (const std::string& pattern : admitted) {
        top.push_back(pattern);
        frame.push_back(pattern);
        // A blob URL names its creator's origin after its scheme.
        frame.push_back("^blob:" + pattern.substr(pattern.starts_with('^') ? 1 : 0));
    }
    // Every kind of load but a document (a page or a frame).
    const bridge::Json subresources = {"image", "style-sheet",  "script",    "font",
                                       "raw",   "svg-document", "media",     "popup",
                                       "ping",  "fetch",        "websocket", "other"};
    bridge::Json rules = bridge::Json::array();
    auto block = [&rules](std::string filter, const char* condition, const bridge::Json& urls,
                          const bridge::Json* types) {
        bridge::Json trigger = {{"url-filter", std::move(filter)}, {condition, urls}};
        if (types) trigger["resource-type"] = *types;
        rules.push_back({{"trigger", std::move(trigger)}, {"action", {{"type", "block"}}}});
    };
    const std::string ipc = std::string("^") + kIpcScheme + ":";
    const std::string app = "^" + std::string(brand::kAppScheme) + ":";
    block(ipc, "unless-top-url", top, nullptr);
    block(ipc, "unless-frame-url", frame, nullptr);
    block(app, "unless-top-url", top, &subresources);
    block(app, "unless-frame-url", frame, &subresources);
    return rules.dump();
}

}  // namespace

GtkWebViewImpl::GtkWebViewImpl(GtkPlatform& platform, WebKitWebView* view,
                               WebKitUserContentManager* manager, WebViewEvents events)
    : platform_(platform), view_(view), manager_(manager), events_(std::move(events)) {
    g_object_ref(view_);
    g_object_ref(manager_);
    g_object_set_data(G_OBJECT(view_), kWebViewKey, this);
    g_signal_connect(manager_, "script-message-received::ipc", G_CALLBACK(on_message), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    file_drop_ = std::make_unique<FileDrop>(view_, events_.file_drag);
}

GtkWebViewImpl::~GtkWebViewImpl() {
    unreachable_.reset();
    file_drop_.reset();
    g_signal_handlers_disconnect_by_data(manager_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_set_data(G_OBJECT(view_), kWebViewKey, nullptr);
    g_object_unref(manager_);
    g_object_unref(view_);
}

void GtkWebViewImpl::watch_unreachable(std::string home, bool show_address) {
    unreachable_ = std::make_unique<UnreachableWatch>(view_, std::move(home), show_address);
}

GtkWebViewImpl* GtkWebViewImpl::of(WebKitWebView* view) {
    if (!view) return nullptr;
    return static_cast<GtkWebViewImpl*>(g_object_get_data(G_OBJECT(view), kWebViewKey));
}

void GtkWebViewImpl::load_url(const std::string& url) {
    require_main_thread("WebView::load_url");
    if (rules_pending_) {
        pending_url_ = url;
        return;
    }
    webkit_web_view_load_uri(view_, url.c_str());
}

// One compile of the content rules: the view it is for (not the object,
// which the view may outlive or not), the store and the rules' source.
struct GtkWebViewImpl::RulesJob {
    GObjectPtr<WebKitWebView> view;
    GObjectPtr<WebKitUserContentFilterStore> store;
    std::string identifier;
    GBytes* source = nullptr;
    ~RulesJob() {
        if (source) g_bytes_unref(source);
    }
};

void GtkWebViewImpl::shed_early(const std::vector<std::string>& admitted,
                                const std::string& store_directory) {
    const std::string rules = content_rules(admitted);
    // Named after what they say: rules compiled by an earlier run are taken
    // from the store as they are, and compiled only when they changed.
    GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules.c_str(),
                                                  static_cast<gssize>(rules.size())));
    auto job = std::make_unique<RulesJob>();
    job->view.reset(WEBKIT_WEB_VIEW(g_object_ref(view_)));
    job->store.reset(webkit_user_content_filter_store_new(store_directory.c_str()));
    job->identifier = std::string(kContentRulesId) + "-" + digest.get();
    job->source = g_bytes_new(rules.data(), rules.size());
    rules_pending_ = true;
    auto* store = job->store.get();
    const std::string identifier = job->identifier;
    webkit_user_content_filter_store_load(store, identifier.c_str(), nullptr, &on_rules_loaded,
                                          job.release());
}

void GtkWebViewImpl::on_rules_loaded(GObject* store, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RulesJob> job(static_cast<RulesJob*>(data));
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
    if (filter) {
        rules_ready(*job, filter);
        return;
    }
    // Not compiled yet (a first run, or rules that changed).
    auto* raw = job.get();
    webkit_user_content_filter_store_save(raw->store.get(), raw->identifier.c_str(), raw->source,
                                          nullptr, &on_rules_saved, job.release());
}

void GtkWebViewImpl::on_rules_saved(GObject* store, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RulesJob> job(static_cast<RulesJob*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (!filter) {
        // The access checks still refuse every such call; only the early
        // drop is missing.
        std::fprintf(stderr, "vireo: the content rules did not compile (%s)\n",
                     error ? error->message : "no reason given");
        g_clear_error(&error);
    }
    rules_ready(*job, filter);
}

void GtkWebViewImpl::rules_ready(RulesJob& job, WebKitUserContentFilter* filter) {
    GtkWebViewImpl* self = of(job.view.get());
    if (filter) {
        if (self) webkit_user_content_manager_add_filter(self->manager_, filter);
        webkit_user_content_filter_unref(filter);
    }
    if (!self) return;
    self->rules_pending_ = false;
    if (auto url = std::exchange(self->pending_url_, std::nullopt)) self->load_url(*url);
}

std::string GtkWebViewImpl::url() const {
    require_main_thread("WebView::url");
    return shown_uri_;
}

void GtkWebViewImpl::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    auto* webview = static_cast<GtkWebViewImpl*>(self);
    webview->shown_uri_ = uri ? uri : "";
    if (webview->events_.document_committed) webview->events_.document_committed();
}

// Relative to the window's content area (a menu bar above pushes it down).
PhysicalPosition GtkWebViewImpl::position() const {
    require_main_thread("WebView::position");
    GtkWidget* widget = GTK_WIDGET(view_);
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0;
    if (!gtk_widget_is_toplevel(toplevel) ||
        !gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) {
        x = y = 0;
    }
    const int scale = gtk_widget_get_scale_factor(widget);
    return {x * scale, y * scale};
}

PhysicalSize GtkWebViewImpl::size() const {
    require_main_thread("WebView::size");
    GtkWidget* widget = GTK_WIDGET(view_);
    const int scale = gtk_widget_get_scale_factor(widget);
    return {
        static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_width(widget)) * scale),
        static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_height(widget)) * scale)};
}

void GtkWebViewImpl::evaluate_script(const std::string& script) {
    require_main_thread("WebView::evaluate_script");
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

std::string string_property(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!jsc_value_is_string(value.get())) return {};
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string();
}

// The relay's record of a message it did not hand over whole: origin, key,
// reason, size and head. Nothing when the record is not one.
std::optional<std::tuple<HeldMessage, std::string, std::string>> held_record(JSCValue* value) {
    const std::string reason = string_property(value, "reason");
    HeldMessage held;
    if (reason == "too_large") {
        held.reason = HeldBack::too_large;
    } else if (reason == "other_document") {
        held.reason = HeldBack::other_document;
    } else {
        return std::nullopt;
    }
    GObjectPtr<JSCValue> size(jsc_value_object_get_property(value, "size"));
    if (jsc_value_is_number(size.get())) {
        const double bytes = jsc_value_to_double(size.get());
        if (bytes > 0 && bytes < 1e18) held.size = static_cast<std::size_t>(bytes);
    }
    held.head = string_property(value, "head");
    return std::tuple{std::move(held), string_property(value, "origin"),
                      string_property(value, "key")};
}

}  // namespace

// The relay posts one text: the sender's origin, a line feed, the invoke
// key, a line feed, the message; or, for a message it held back, a record
// (held_record). Anything else is not from it and is dropped.
void GtkWebViewImpl::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (jsc_value_is_object(value) && !jsc_value_is_array(value)) {
        if (!self->events_.ipc_message_held) return;
        if (auto record = held_record(value)) {
            auto& [held, sender, key] = *record;
            self->events_.ipc_message_held(std::move(held), std::move(sender), std::move(key));
        }
        return;
    }
    if (!jsc_value_is_string(value) || !self->events_.ipc_message) return;
    // As bytes: the message may hold NUL characters.
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const std::string_view whole(chars ? chars : "", size);
    const auto feed = whole.find('\n');
    const auto second = feed == std::string_view::npos ? feed : whole.find('\n', feed + 1);
    if (second == std::string_view::npos) {
        g_bytes_unref(bytes);
        return;
    }
    std::string sender(whole.substr(0, feed));
    std::string key(whole.substr(feed + 1, second - feed - 1));
    const std::string_view message = whole.substr(second + 1);
    if (self->message_limit_ > 0 && message.size() > self->message_limit_ &&
        self->events_.ipc_message_held) {
        // Not copied: its head is all that is read of it.
        HeldMessage held{HeldBack::too_large, std::string(message.substr(0, kHeldHeadBytes)),
                         message.size()};
        g_bytes_unref(bytes);
        self->events_.ipc_message_held(std::move(held), std::move(sender), std::move(key));
        return;
    }
    std::string posted(message);
    g_bytes_unref(bytes);
    self->events_.ipc_message(std::move(posted), std::move(sender), std::move(key));
}

// A web process that crashed or was killed leaves the view blank: the page is
// loaded again in a new process, a few times at most (CrashReloads). The
// page's pending calls went with the old process; their answers reach no one.
void GtkWebViewImpl::on_process_terminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    // Ended on purpose by this process: nothing to mend.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (!self->crash_reloads_.allow(g_get_monotonic_time())) return;
    webkit_web_view_reload(view);
}

std::unique_ptr<GtkWebViewImpl> create_gtk_webview(GtkPlatform& platform, WebKitWebContext* context,
                                                   GtkWindowImpl& window,
                                                   const WebViewOptions& options,
                                                   WebViewEvents events) {
    const config::WindowConfig& config = *options.config;

    GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_in_world(manager.get(), "ipc",
                                                                         kRelayWorld);
    add_script(manager.get(),
               relay_script(options.invoke_key, options.message_limit, options.admitted_documents),
               kRelayWorld);
    add_script(manager.get(), std::string(scripts::kIpcShim), nullptr);
    for (const auto& source : options.init_scripts) add_script(manager.get(), source, nullptr);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    // Every navigation gets a fresh document and fresh bridge scripts.
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    webkit_settings_set_enable_javascript(settings.get(), !config.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings.get(), config.devtools.value_or(false));
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings.get(), options.mock_capture_devices);
    if (config.user_agent)
        webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", manager.get(), "settings",
                                              settings.get(), nullptr));
    if (config.background_color) {
        const auto& c = *config.background_color;
        GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
        webkit_web_view_set_background_color(view, &rgba);
    }

    // The window's container takes the floating reference; the web-view
    // object holds its own. A box holds it, so that a window menu can sit
    // above it.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window.native()), box);
    gtk_widget_show(box);
    auto webview =
        std::make_unique<GtkWebViewImpl>(platform, view, manager.get(), std::move(events));
    webview->set_message_limit(options.message_limit);
    if (options.admitted_documents) {
        GCharPtr store(g_build_filename(g_get_user_cache_dir(), options.app_identifier.c_str(),
                                        "content-rules", nullptr));
        webview->shed_early(*options.admitted_documents, store.get());
    }
    // Before the page requests: its navigation decision sees the Retry
    // button's address first.
    webview->watch_unreachable(options.url, options.development);
    answer_page_requests(view);
    gtk_widget_show(GTK_WIDGET(view));
    if (config.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
    webview->load_url(options.url);
    return webview;
}

}  // namespace vireo::platform::gtk
