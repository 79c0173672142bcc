#include "vireo/platform/gtk/scheme.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vireo/brand.hpp"
#include "vireo/platform/gtk/gobject_ptr.hpp"
#include "vireo/platform/gtk/gtk_platform.hpp"
#include "vireo/platform/gtk/webview.hpp"

namespace vireo::platform::gtk {
namespace {

// The method, URI, path and headers; the body is left to `read_body`.
HttpRequest describe_request(WebKitURISchemeRequest* request) {
    HttpRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    out.method = method ? method : "GET";
    out.uri = webkit_uri_scheme_request_get_uri(request);
    out.path = webkit_uri_scheme_request_get_path(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer data) {
                static_cast<HttpRequest*>(data)->headers.add(name, value);
            },
            &out);
    }
    return out;
}

// Reads the body only when the shell asks for it, as far as it asks: a
// request dropped for its headers costs no read at all. The stream is taken
// on the first read; the request outlives the handler call that reads.
void attach_body_reader(HttpRequest& out, WebKitURISchemeRequest* request) {
    auto stream = std::make_shared<GObjectPtr<GInputStream>>();
    auto opened = std::make_shared<bool>(false);
    out.read_body = [request, stream, opened](std::uint8_t* into,
                                              std::size_t size) -> Result<std::size_t> {
        require_main_thread("HttpRequest::read_body");
        if (!*opened) {
            *opened = true;
            stream->reset(webkit_uri_scheme_request_get_http_body(request));
        }
        if (!stream->get()) return std::size_t{0};
        gsize read = 0;
        GError* error = nullptr;
        if (!g_input_stream_read_all(stream->get(), into, size, &read, nullptr, &error)) {
            g_clear_error(&error);
            return make_error("failed to read the request body");
        }
        return static_cast<std::size_t>(read);
    };
}

void finish(WebKitURISchemeRequest* request, HttpAnswer response) {
    require_main_thread("HttpResponder::finish");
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
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// Answers a scheme request on the main thread, whichever thread responds.
// The request is released on the main thread too: WebKit's objects are not
// to be touched elsewhere, and a responder may be dropped on a worker.
HttpResponder make_responder(GtkPlatform& platform, WebKitURISchemeRequest* request) {
    g_object_ref(request);
    auto holder =
        std::shared_ptr<WebKitURISchemeRequest>(request, [&platform](WebKitURISchemeRequest* held) {
            if (on_main_thread()) {
                g_object_unref(held);
                return;
            }
            // Refused once the loop has ended: then nothing may touch the
            // request any more, and it is left as it is.
            platform.post([held] { g_object_unref(held); });
        });
    return [&platform, holder](HttpAnswer response) mutable {
        auto send = [holder, response = std::move(response)]() mutable {
            finish(holder.get(), std::move(response));
        };
        holder.reset();
        if (on_main_thread()) {
            send();
        } else {
            platform.post(std::move(send));
        }
    };
}

// Hands a request to the web view's handler for `scheme`, or else to the
// shell's handler of unclaimed requests; with neither, the engine fails it as
// a network error. The body stays unread until a handler reads it.
void hand_over(Scheme scheme, WebKitURISchemeRequest* request, GtkPlatform& platform) {
    GtkWebViewImpl* webview = GtkWebViewImpl::of(webkit_uri_scheme_request_get_web_view(request));
    const auto* handler = webview == nullptr      ? nullptr
                          : scheme == Scheme::ipc ? &webview->events().ipc_request
                                                  : &webview->events().app_request;
    const bool claimed = handler != nullptr && *handler;
    if (!claimed && !platform.unclaimed_requests()) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    HttpRequest described = describe_request(request);
    attach_body_reader(described, request);
    auto respond = make_responder(platform, request);
    if (claimed) {
        (*handler)(std::move(described), std::move(respond));
    } else {
        platform.unclaimed_requests()(scheme, std::move(described), std::move(respond));
    }
}

void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer data) {
    require_main_thread("ipc scheme handler");
    hand_over(Scheme::ipc, request, *static_cast<GtkPlatform*>(data));
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    require_main_thread("application scheme handler");
    hand_over(Scheme::app, request, *static_cast<GtkPlatform*>(data));
}

}  // namespace

void register_schemes(WebKitWebContext* context, GtkPlatform& platform) {
    const std::string app_scheme(brand::kAppScheme);
    webkit_web_context_register_uri_scheme(context, kIpcScheme, &on_ipc_scheme, &platform, nullptr);
    webkit_web_context_register_uri_scheme(context, app_scheme.c_str(), &on_app_scheme, &platform,
                                           nullptr);
    // Without this, https pages cannot fetch ipc: (mixed content).
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.c_str());
}

}  // namespace vireo::platform::gtk
