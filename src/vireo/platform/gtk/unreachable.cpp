#include "vireo/platform/gtk/unreachable.hpp"

#include <algorithm>
#include <utility>

#include "vireo/platform/gtk_unreachable_page.hpp"

namespace vireo::platform::gtk {
namespace {

// The strip's document has no origin of its own: nothing in it is the
// product's page, whatever address failed.
constexpr const char* kStripBase = "about:blank";

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Replaces every `{{key}}` of the template with `value`, once through: a
// value is never searched for keys.
void fill(std::string& page, std::string_view key, std::string_view value) {
    const std::string marker = "{{" + std::string(key) + "}}";
    for (std::size_t at = page.find(marker); at != std::string::npos;
         at = page.find(marker, at + value.size())) {
        page.replace(at, marker.size(), value);
    }
}

}  // namespace

std::string unreachable_page(const StripText& text) {
    const bool certificate = text.kind == UnreachableKind::certificate;
    const std::string name = text.name.empty() ? std::string("This application") : text.name;
    const std::string what = certificate
                                 ? name + " did not open its page: its certificate is not trusted."
                                 : name + " cannot reach its page.";
    const std::string more = certificate
                                 ? "The connection may not be private. Retry once it is fixed."
                                 : "It keeps trying and shows it once it answers.";
    // Every value goes through the escape; none of them becomes markup.
    std::string page(pages::kUnreachable);
    fill(page, "title", escape_html(name));
    fill(page, "mark_class", certificate ? " warn" : "");
    fill(page, "what", escape_html(what));
    fill(page, "more", escape_html(more));
    fill(page, "tried",
         text.tried.empty() ? std::string()
                            : "<p class=\"tried\">Tried " + escape_html(text.tried) + "</p>");
    fill(page, "retry_uri", escape_html(kRetryUri));
    return page;
}

bool is_network_failure(const GError* error) {
    if (!error) return false;
    if (error->domain == G_RESOLVER_ERROR) return true;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_HOST_NOT_FOUND:
            case G_IO_ERROR_TIMED_OUT:
            case G_IO_ERROR_CONNECTION_CLOSED:
            case G_IO_ERROR_PROXY_FAILED:
                return true;
            default:
                return false;
        }
    }
    // The engine's own name for a failed transport; a cancelled load (a new
    // navigation, a stop) is not a failure to reach anything.
    return error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
}

UnreachableWatch::UnreachableWatch(WebKitWebView* view, std::string home, bool show_address)
    : view_(view),
      home_(std::move(home)),
      show_address_(show_address),
      monitor_(g_network_monitor_get_default()) {
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide), this);
    g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
}

UnreachableWatch::~UnreachableWatch() {
    cancel_timer();
    g_signal_handlers_disconnect_by_data(monitor_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
}

gboolean UnreachableWatch::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri,
                                          GError* error, gpointer data) {
    if (!is_network_failure(error)) return FALSE;
    static_cast<UnreachableWatch*>(data)->show(UnreachableKind::network, uri);
    return TRUE;
}

// Handled here, so no exception is ever made for the certificate and the
// load stays failed.
gboolean UnreachableWatch::on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                         GTlsCertificateFlags, gpointer data) {
    static_cast<UnreachableWatch*>(data)->show(UnreachableKind::certificate, uri);
    return TRUE;
}

void UnreachableWatch::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<UnreachableWatch*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    self->showing_ = self->strip_requested_ && uri && g_strcmp0(uri, kStripBase) == 0;
    self->strip_requested_ = false;
    if (self->showing_) return;
    // A page of its own is shown: the next failure starts again at 1 s.
    self->cancel_timer();
    self->delay_ms_ = kFirstDelayMs;
}

// The Retry button is a link to kRetryUri. It never loads: pressed by the
// user in the strip it tries the page again; anywhere else it does nothing.
// A reload of the strip tries the page again too.
// Connected before the web view's other navigation decisions, this handler
// sees every navigation first and lets the others through.
gboolean UnreachableWatch::on_decide(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* self = static_cast<UnreachableWatch*>(data);
    // A reload of the strip (the crash reload among them) would bring back
    // its address, about:blank, without its content: it tries the page.
    if (self->showing_ && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) {
        webkit_policy_decision_ignore(decision);
        self->try_again();
        return TRUE;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || std::string_view(uri) != kRetryUri) return FALSE;
    webkit_policy_decision_ignore(decision);
    if (self->showing_ && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        webkit_navigation_action_is_user_gesture(action)) {
        self->try_again();
    }
    return TRUE;
}

void UnreachableWatch::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<UnreachableWatch*>(data);
    if (!available || !self->showing_) return;
    self->delay_ms_ = kFirstDelayMs;
    self->try_again();
}

gboolean UnreachableWatch::on_timer(gpointer data) {
    auto* self = static_cast<UnreachableWatch*>(data);
    self->timer_ = 0;
    self->try_again();
    return G_SOURCE_REMOVE;
}

void UnreachableWatch::show(UnreachableKind kind, const char* uri) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    const char* title =
        gtk_widget_is_toplevel(toplevel) ? gtk_window_get_title(GTK_WINDOW(toplevel)) : nullptr;
    const std::string page = unreachable_page(
        {title ? title : "", show_address_ && uri ? std::string(uri) : std::string(), kind});
    strip_requested_ = true;
    webkit_web_view_load_html(view_, page.c_str(), kStripBase);
    cancel_timer();
    timer_ = g_timeout_add(delay_ms_, &UnreachableWatch::on_timer, this);
    delay_ms_ = std::min(delay_ms_ * 2, kLastDelayMs);
}

void UnreachableWatch::try_again() {
    cancel_timer();
    webkit_web_view_load_uri(view_, home_.c_str());
}

void UnreachableWatch::cancel_timer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
}

}  // namespace vireo::platform::gtk
