// The GTK 3 + WebKitGTK 4.1 backend.

#include <gtk/gtk.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>


#include "vireo/platform/gtk/gobject_ptr.hpp"
#include "vireo/platform/gtk_scripts.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::platform::gtk {
namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kRelayWorld = "vireo";
constexpr const char* kWebViewKey = "vireo-webview";

class GtkPlatform;

// The thread that runs the event loop; toolkit calls are made only there.
std::thread::id g_main_thread;
[[maybe_unused]] bool platform_on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

// ---------------------------------------------------------------- windows

class GtkWindowImpl final : public Window {
public:
    GtkWindowImpl(GtkPlatform& platform, const config::WindowConfig& config, WindowEvents events)
        : platform_(platform), constraints_(config::SizeConstraints::of(config)),
          user_resizable_(config.resizable), events_(std::move(events)) {
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        g_object_ref_sink(window_);
        g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    }

    ~GtkWindowImpl() override {
        if (window_) {
            g_signal_handlers_disconnect_by_data(window_, this);
            if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
            g_object_unref(window_);
        }
    }

    GtkWindow* native() const { return window_; }

    double scale_factor() const override {
        return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
    }

    PhysicalSize inner_size() const override {
        int width = 0, height = 0;
        gtk_window_get_size(window_, &width, &height);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        return {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
    }

    PhysicalPosition outer_position() const override {
        int x = 0, y = 0;
        gtk_window_get_position(window_, &x, &y);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        return {x * scale, y * scale};
    }

    // GTK sizes a non-resizable window to its content's natural size, which
    // for a web view is the page's size. The window therefore stays
    // resizable and is pinned with min = max geometry hints; the "no
    // maximum" bounds are enforced here rather than handed to the window
    // manager, which would let the user drag them.
    void set_content_size(LogicalSize size) override {
        assert(platform_on_main_thread());
        double width = size.width, height = size.height;
        constraints_.clamp(width, height);
        const int w = std::max(1, static_cast<int>(std::lround(width)));
        const int h = std::max(1, static_cast<int>(std::lround(height)));
        apply_hints(w, h);
        gtk_window_resize(window_, w, h);
    }

    void apply_initial_size(LogicalSize size) {
        const int w = std::max(1, static_cast<int>(std::lround(size.width)));
        const int h = std::max(1, static_cast<int>(std::lround(size.height)));
        gtk_window_set_default_size(window_, w, h);
        apply_hints(w, h);
    }

    void request_close() override {
        // Same path as the close button: delete-event first.
        gtk_window_close(window_);
    }

    void destroy() override {
        if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
    }

private:
    void apply_hints(int width, int height) {
        GdkGeometry hints{};
        int mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
        if (!user_resizable_) {
            hints.min_width = hints.max_width = width;
            hints.min_height = hints.max_height = height;
        } else {
            hints.min_width = constraints_.min_width ? static_cast<int>(*constraints_.min_width) : 1;
            hints.min_height = constraints_.min_height ? static_cast<int>(*constraints_.min_height) : 1;
            hints.max_width = constraints_.max_width ? static_cast<int>(*constraints_.max_width) : G_MAXSHORT;
            hints.max_height = constraints_.max_height ? static_cast<int>(*constraints_.max_height) : G_MAXSHORT;
        }
        gtk_window_set_geometry_hints(window_, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkWindowImpl*>(data);
        if (self->events_.close_requested && self->events_.close_requested()) return TRUE;
        return FALSE;
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<GtkWindowImpl*>(data);
        if (self->destroyed_) return;
        self->destroyed_ = true;
        if (self->events_.destroyed) self->events_.destroyed();
    }

    [[maybe_unused]] GtkPlatform& platform_;
    GtkWindow* window_ = nullptr;
    config::SizeConstraints constraints_;
    bool user_resizable_ = true;
    bool destroyed_ = false;
    WindowEvents events_;
};

// ---------------------------------------------------------------- web views

// Reads straight into the vector, which doubles as it fills.
std::vector<std::uint8_t> read_all(GInputStream* stream) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::uint8_t> body;
    if (!stream) return body;
    std::size_t used = 0;
    while (true) {
        body.resize(std::max(used + kChunk, used * 2));
        const std::size_t room = body.size() - used;
        gsize read = 0;
        const bool ok = g_input_stream_read_all(stream, body.data() + used, room, &read, nullptr, nullptr);
        used += read;
        if (!ok || read < room) break;
    }
    body.resize(used);
    return body;
}

class GtkWebViewImpl final : public WebView {
public:
    GtkWebViewImpl(GtkPlatform& platform, WebKitWebView* view, WebKitUserContentManager* manager,
                   WebViewEvents events)
        : platform_(platform), view_(view), manager_(manager), events_(std::move(events)) {
        g_object_ref(view_);
        g_object_set_data(G_OBJECT(view_), kWebViewKey, this);
        g_signal_connect(manager_, "script-message-received::ipc", G_CALLBACK(on_message), this);
    }

    ~GtkWebViewImpl() override {
        g_signal_handlers_disconnect_by_data(manager_, this);
        g_object_set_data(G_OBJECT(view_), kWebViewKey, nullptr);
        g_object_unref(view_);
    }

    void load_url(const std::string& url) override { webkit_web_view_load_uri(view_, url.c_str()); }

    std::string url() const override {
        const char* uri = webkit_web_view_get_uri(view_);
        return uri ? uri : "";
    }

    void evaluate_script(const std::string& script) override {
        assert(platform_on_main_thread());
        webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    const WebViewEvents& events() const { return events_; }
    GtkPlatform& platform() const { return platform_; }

private:
    // The relay posts one text: the sender's URL, a line feed, the message.
    // Anything else is not from it and is dropped.
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* self = static_cast<GtkWebViewImpl*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value) || !self->events_.ipc_message) return;
        // As bytes: the message may hold NUL characters.
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string posted(chars ? chars : "", size);
        g_bytes_unref(bytes);
        const auto feed = posted.find('\n');
        if (feed == std::string::npos) return;
        std::string sender = posted.substr(0, feed);
        posted.erase(0, feed + 1);
        self->events_.ipc_message(std::move(posted), std::move(sender));
    }

    GtkPlatform& platform_;
    WebKitWebView* view_;
    WebKitUserContentManager* manager_;
    WebViewEvents events_;
};

// ---------------------------------------------------------------- platform

class GtkPlatform final : public Platform {
public:
    GtkPlatform() : main_thread_(std::this_thread::get_id()) {
        g_main_thread = main_thread_;
        pool_ = g_thread_pool_new(&GtkPlatform::run_worker, this,
                                  static_cast<gint>(std::max(2u, std::thread::hardware_concurrency())),
                                  FALSE, nullptr);
    }

    ~GtkPlatform() override {
        if (pool_) g_thread_pool_free(pool_, FALSE, TRUE);
        if (drain_source_) g_source_remove(drain_source_);
        if (context_) g_object_unref(context_);
        if (loop_) g_main_loop_unref(loop_);
    }

    int run(Task launched) override {
        loop_ = g_main_loop_new(nullptr, FALSE);
        g_unix_signal_add(SIGTERM, &GtkPlatform::on_signal, this);
        g_unix_signal_add(SIGINT, &GtkPlatform::on_signal, this);
        post(std::move(launched));
        g_main_loop_run(loop_);
        return exit_code_;
    }

    void exit(int code) override {
        exit_code_ = code;
        if (loop_) g_main_loop_quit(loop_);
    }

    void on_terminate(Task handler) override { terminate_ = std::move(handler); }

    void post(Task task) override {
        // One queue drained by one idle source at default priority, so tasks
        // run in the order posted. A source per task cost an allocation, a
        // lock and a wake-up of the loop each, which dominated a worker
        // sending thousands of channel messages.
        std::lock_guard lock(queue_mutex_);
        posted_.push_back(std::move(task));
        if (drain_source_ == 0) {
            drain_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkPlatform::drain, this, nullptr);
        }
    }

    bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

    void spawn(Task task) override {
        g_thread_pool_push(pool_, new Task(std::move(task)), nullptr);
    }

    std::vector<Monitor> monitors() override {
        std::vector<Monitor> result;
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return result;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (!primary && gdk_display_get_n_monitors(display) > 0)
            primary = gdk_display_get_monitor(display, 0);
        if (primary) result.push_back(describe(primary));
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            if (monitor != primary) result.push_back(describe(monitor));
        }
        return result;
    }

    Result<std::unique_ptr<Window>> create_window(const config::WindowConfig& config,
                                                 const config::Placement& placement,
                                                 const config::Icon* icon,
                                                 WindowEvents events) override {
        assert(on_main_thread());
        auto window = std::make_unique<GtkWindowImpl>(*this, config, std::move(events));
        GtkWindow* native = window->native();
        gtk_window_set_title(native, config.title.c_str());
        gtk_window_set_decorated(native, config.decorations);
        gtk_window_set_deletable(native, config.closable);
        gtk_window_set_skip_taskbar_hint(native, config.skip_taskbar);
        gtk_window_set_skip_pager_hint(native, config.skip_taskbar);
        gtk_window_set_accept_focus(native, config.focusable);
        gtk_window_set_focus_on_map(native, config.focus && config.focusable);
        // Always on top wins over always on bottom.
        if (config.always_on_top) {
            gtk_window_set_keep_above(native, TRUE);
        } else if (config.always_on_bottom) {
            gtk_window_set_keep_below(native, TRUE);
        }
        if (config.visible_on_all_workspaces) gtk_window_stick(native);
        if (config.maximized) gtk_window_maximize(native);
        if (config.fullscreen) gtk_window_fullscreen(native);
        if (config.theme) {
            // GTK has one preference for the whole application.
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                         *config.theme == config::Theme::Dark, nullptr);
        }
        // What the window manager may offer: closing, minimising, maximising.
        const bool minimizable = config.minimizable, maximizable = config.maximizable,
                   closable = config.closable;
        g_signal_connect_data(
            native, "realize",
            G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                const auto flags = static_cast<unsigned>(GPOINTER_TO_UINT(data));
                gdk_window_set_functions(gtk_widget_get_window(widget),
                                         static_cast<GdkWMFunction>(flags));
            }),
            GUINT_TO_POINTER(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | (minimizable ? GDK_FUNC_MINIMIZE : 0) |
                             (maximizable ? GDK_FUNC_MAXIMIZE : 0) | (closable ? GDK_FUNC_CLOSE : 0)),
            nullptr, GConnectFlags{});
        if (icon && icon->width && icon->height &&
            icon->rgba.size() >= std::size_t{icon->width} * icon->height * 4) {
            // The pixels are constant for the run: wrap them, no copy.
            GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
                icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr));
            gtk_window_set_icon(native, pixbuf.get());
        }
        window->apply_initial_size(placement.inner_size);
        if (placement.position) {
            gtk_window_move(native, static_cast<int>(std::floor(placement.position->x)),
                            static_cast<int>(std::floor(placement.position->y)));
        }
        return std::unique_ptr<Window>(std::move(window));
    }

    Result<std::unique_ptr<WebView>> create_webview(Window& window, const WebViewOptions& options,
                                                   WebViewEvents events) override;

    WebKitWebContext* web_context(const WebViewOptions& options);

private:
    static Monitor describe(GdkMonitor* monitor) {
        GdkRectangle geometry{}, work{};
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        auto physical = [scale](const GdkRectangle& r) {
            return PhysicalRect{{r.x * scale, r.y * scale},
                                {static_cast<std::uint32_t>(r.width * scale),
                                 static_cast<std::uint32_t>(r.height * scale)}};
        };
        const char* model = gdk_monitor_get_model(monitor);
        return Monitor{model ? model : "", physical(geometry), physical(work),
                       static_cast<double>(scale)};
    }

    // Runs posted tasks for up to one time slice, then lets the loop handle
    // other events before it goes on.
    static gboolean drain(gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        {
            std::lock_guard lock(self->queue_mutex_);
            for (auto& task : self->posted_) self->ready_.push_back(std::move(task));
            self->posted_.clear();
        }
        const gint64 deadline = g_get_monotonic_time() + kDrainSliceMicroseconds;
        while (!self->ready_.empty()) {
            Task task = std::move(self->ready_.front());
            self->ready_.pop_front();
            task();
            if (g_get_monotonic_time() >= deadline) break;
        }
        std::lock_guard lock(self->queue_mutex_);
        if (!self->ready_.empty() || !self->posted_.empty()) return G_SOURCE_CONTINUE;
        self->drain_source_ = 0;
        return G_SOURCE_REMOVE;
    }

    static void run_worker(gpointer data, gpointer) {
        std::unique_ptr<Task> task(static_cast<Task*>(data));
        (*task)();
    }

    static gboolean on_signal(gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        if (self->terminate_) self->terminate_();
        self->exit(0);
        return G_SOURCE_CONTINUE;
    }

    static void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer);
    static void on_app_scheme(WebKitURISchemeRequest* request, gpointer);

    static constexpr gint64 kDrainSliceMicroseconds = 8000;

    std::thread::id main_thread_;
    // Tasks posted from any thread wait in `posted_`; the drain moves them
    // to `ready_`, which only the main thread touches.
    std::mutex queue_mutex_;
    std::deque<Task> posted_;
    guint drain_source_ = 0;
    std::deque<Task> ready_;
    GMainLoop* loop_ = nullptr;
    GThreadPool* pool_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    Task terminate_;
    int exit_code_ = 0;
};

// Answers a scheme request on the main thread, whichever thread responds.
SchemeResponder make_responder(GtkPlatform& platform, WebKitURISchemeRequest* request) {
    g_object_ref(request);
    auto holder = std::shared_ptr<WebKitURISchemeRequest>(request, [](WebKitURISchemeRequest* r) {
        g_object_unref(r);
    });
    return [&platform, holder](SchemeResponse response) {
        auto finish = [holder, response = std::move(response)]() mutable {
            // The stream owns the body from here on: no copy of what can be
            // megabytes.
            const auto size = response.body.size();
            auto* body = new std::vector<std::uint8_t>(std::move(response.body));
            GBytes* bytes = g_bytes_new_with_free_func(
                body->data(), size,
                [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
            GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
            g_bytes_unref(bytes);
            GObjectPtr<WebKitURISchemeResponse> answer(
                webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
            webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                                  nullptr);
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            for (const auto& [name, value] : response.headers) {
                if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
                    webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
                }
                soup_message_headers_append(headers, name.c_str(), value.c_str());
            }
            webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
            webkit_uri_scheme_request_finish_with_response(holder.get(), answer.get());
        };
        if (platform.on_main_thread()) {
            finish();
        } else {
            platform.post(std::move(finish));
        }
    };
}

SchemeRequest describe_request(WebKitURISchemeRequest* request) {
    SchemeRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    out.method = method ? method : "GET";
    out.uri = webkit_uri_scheme_request_get_uri(request);
    out.path = webkit_uri_scheme_request_get_path(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer data) {
                static_cast<SchemeRequest*>(data)->headers.emplace_back(name, value);
            },
            &out);
    }
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    out.body = read_all(body.get());
    return out;
}

GtkWebViewImpl* webview_of(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (!view) return nullptr;
    return static_cast<GtkWebViewImpl*>(g_object_get_data(G_OBJECT(view), kWebViewKey));
}

void finish_gone(WebKitURISchemeRequest* request) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "web view gone"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void GtkPlatform::on_ipc_scheme(WebKitURISchemeRequest* request, gpointer) {
    GtkWebViewImpl* webview = webview_of(request);
    if (!webview || !webview->events().ipc_request) return finish_gone(request);
    webview->events().ipc_request(describe_request(request),
                                  make_responder(webview->platform(), request));
}

void GtkPlatform::on_app_scheme(WebKitURISchemeRequest* request, gpointer) {
    GtkWebViewImpl* webview = webview_of(request);
    if (!webview || !webview->events().app_request) return finish_gone(request);
    webview->events().app_request(describe_request(request),
                                  make_responder(webview->platform(), request));
}

WebKitWebContext* GtkPlatform::web_context(const WebViewOptions& options) {
    if (context_) return context_;
    const config::WindowConfig& config = *options.config;
    GObjectPtr<WebKitWebsiteDataManager> data;
    if (config.incognito) {
        data.reset(webkit_website_data_manager_new_ephemeral());
    } else {
        // The default persistent data store, in the application's own
        // directories: cookies and local storage survive a restart.
        GCharPtr data_dir(config.data_directory
                              ? g_strdup(config.data_directory->c_str())
                              : g_build_filename(g_get_user_data_dir(), options.app_identifier.c_str(),
                                                 nullptr));
        GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), options.app_identifier.c_str(),
                                            nullptr));
        data.reset(webkit_website_data_manager_new("base-data-directory", data_dir.get(),
                                                   "base-cache-directory", cache_dir.get(), nullptr));
        GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
        g_mkdir_with_parents(data_dir.get(), 0700);
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(data.get()), cookies.get(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    if (config.proxy_url) {
        WebKitNetworkProxySettings* proxy =
            webkit_network_proxy_settings_new(config.proxy_url->href().c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(
            data.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    context_ = webkit_web_context_new_with_website_data_manager(data.get());
    webkit_web_context_register_uri_scheme(context_, kIpcScheme, &GtkPlatform::on_ipc_scheme, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(context_, std::string(brand::kAppScheme).c_str(),
                                           &GtkPlatform::on_app_scheme, this, nullptr);
    // Without this, https pages cannot fetch ipc: (mixed content).
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(brand::kAppScheme).c_str());
    return context_;
}

Result<std::unique_ptr<WebView>> GtkPlatform::create_webview(Window& window,
                                                            const WebViewOptions& options,
                                                            WebViewEvents events) {
    assert(on_main_thread());
    const config::WindowConfig& config = *options.config;
    WebKitWebContext* context = web_context(options);

    GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_in_world(manager.get(), "ipc",
                                                                         kRelayWorld);
    auto add_script = [&](const std::string& source, const char* world) {
        WebKitUserScript* script =
            world ? webkit_user_script_new_for_world(
                        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
                  : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                           nullptr);
        webkit_user_content_manager_add_script(manager.get(), script);
        webkit_user_script_unref(script);
    };
    add_script(std::string(scripts::kIpcRelay), kRelayWorld);
    add_script(std::string(scripts::kIpcShim), nullptr);
    for (const auto& source : options.init_scripts) add_script(source, nullptr);

    WebKitSettings* settings = webkit_settings_new();
    // Every navigation gets a fresh document and fresh bridge scripts.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
    webkit_settings_set_enable_media_stream(settings, TRUE);
    if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", manager.get(), "settings",
                                              settings, nullptr));
    g_object_unref(settings);
    if (config.background_color) {
        const auto& c = *config.background_color;
        GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
        webkit_web_view_set_background_color(view, &rgba);
    }

    auto& gtk_window = static_cast<GtkWindowImpl&>(window);
    gtk_container_add(GTK_CONTAINER(gtk_window.native()), GTK_WIDGET(view));
    auto webview = std::make_unique<GtkWebViewImpl>(*this, view, manager.get(), std::move(events));
    gtk_widget_show(GTK_WIDGET(view));
    if (config.visible) {
        gtk_widget_show(GTK_WIDGET(gtk_window.native()));
        if (config.focus && config.focusable) gtk_window_present(gtk_window.native());
    }
    if (config.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
    webview->load_url(options.url);
    return std::unique_ptr<WebView>(std::move(webview));
}

}  // namespace
}  // namespace vireo::platform::gtk

namespace vireo::platform {

Result<std::unique_ptr<Platform>> make_platform() {
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_error("cannot open a display: GTK could not be initialised");
    }
    return std::unique_ptr<Platform>(std::make_unique<gtk::GtkPlatform>());
}

}  // namespace vireo::platform
