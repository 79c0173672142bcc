#pragma once
// What a web view shows when its page cannot be reached: a strip of its own
// in place of the engine's error page, which tries the page again by itself.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace vireo::platform::gtk {

// The strip's words and the failure it reports.
enum class UnreachableKind { network, certificate };

struct StripText {
    std::string name;   // the application, as its window is titled
    std::string tried;  // the address tried; empty: not shown
    UnreachableKind kind = UnreachableKind::network;
};

// The strip's document, every value HTML-escaped.
std::string unreachable_page(const StripText& text);

// Whether a main-frame load failed because the server could not be reached
// (refused, no route, name not resolved, timed out), as opposed to a load
// that was cancelled or stopped by a policy.
bool is_network_failure(const GError* error);

// The address the strip's Retry button navigates to; nothing ever loads it.
inline constexpr std::string_view kRetryUri = "vireo-unreachable:retry";

// Watches a web view's main-frame loads. A load that fails for a network
// reason, or on a certificate that is not trusted, is replaced by the strip,
// loaded as HTML with no origin (about:blank), so that nothing in it counts
// as the product's page; then `home` is loaded again after 1 s, doubling up
// to 30 s, at once when the network comes back, and when the strip's Retry
// button is pressed. A certificate error is never bypassed.
class UnreachableWatch {
public:
    UnreachableWatch(WebKitWebView* view, std::string home, bool show_address);
    ~UnreachableWatch();
    UnreachableWatch(const UnreachableWatch&) = delete;
    UnreachableWatch& operator=(const UnreachableWatch&) = delete;

    // The delay before the next automatic try, in milliseconds.
    static constexpr guint kFirstDelayMs = 1000;
    static constexpr guint kLastDelayMs = 30000;

private:
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self);
    static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                  GTlsCertificateFlags, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide(WebKitWebView*, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type, gpointer self);
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
    static gboolean on_timer(gpointer self);

    void show(UnreachableKind kind, const char* uri);
    void try_again();
    void cancel_timer();

    WebKitWebView* view_;
    std::string home_;
    bool show_address_;
    GNetworkMonitor* monitor_;
    guint timer_ = 0;
    guint delay_ms_ = kFirstDelayMs;
    // The strip was asked for and its document not committed yet; then,
    // whether the document shown is the strip.
    bool strip_requested_ = false;
    bool showing_ = false;
};

}  // namespace vireo::platform::gtk
