#pragma once
// A WebKit web view in a window, and its creation: settings, the user
// content manager with the bridge scripts, the native message handler.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vireo/platform/crash_reloads.hpp"
#include "vireo/platform/gtk/file_drop.hpp"
#include "vireo/platform/gtk/unreachable.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::platform::gtk {

class GtkPlatform;
class GtkWindowImpl;

class GtkWebViewImpl final : public WebView {
public:
    GtkWebViewImpl(GtkPlatform& platform, WebKitWebView* view, WebKitUserContentManager* manager,
                   WebViewEvents events);
    ~GtkWebViewImpl() override;

    // The object attached to a WebKit view, if any: none once it is gone.
    static GtkWebViewImpl* of(WebKitWebView* view);

    void load_url(const std::string& url) override;
    std::string url() const override;
    void evaluate_script(const std::string& script) override;
    PhysicalPosition position() const override;
    PhysicalSize size() const override;

    // Compiles WebKit content rules that block, in the web process, requests
    // to the shell's schemes from documents whose URL matches none of
    // `admitted` (WebViewOptions::admitted_documents), in `store_directory`;
    // loads wait until the rules are in place (or failed to compile, which
    // is reported once on stderr).
    void shed_early(const std::vector<std::string>& admitted, const std::string& store_directory);

    // Messages over `limit` bytes reach the shell only as their head.
    void set_message_limit(std::size_t limit) { message_limit_ = limit; }

    // From now on a main-frame load that cannot reach its server shows the
    // unreachable strip, which loads `home` again (see UnreachableWatch).
    void watch_unreachable(std::string home, bool show_address);

    const WebViewEvents& events() const { return events_; }
    GtkPlatform& platform() const { return platform_; }

private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer data);
    struct RulesJob;
    static void on_rules_loaded(GObject* store, GAsyncResult* result, gpointer job);
    static void on_rules_saved(GObject* store, GAsyncResult* result, gpointer job);
    static void rules_ready(RulesJob& job, WebKitUserContentFilter* filter);
    static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                      gpointer data);

    GtkPlatform& platform_;
    WebKitWebView* view_;
    WebKitUserContentManager* manager_;
    WebViewEvents events_;
    std::unique_ptr<FileDrop> file_drop_;
    std::unique_ptr<UnreachableWatch> unreachable_;
    CrashReloads crash_reloads_;
    std::size_t message_limit_ = 0;
    // While the content rules compile, the URL to load once they are in.
    bool rules_pending_ = false;
    std::optional<std::string> pending_url_;
    // The URL at the last commit. The web view's own URI names the page
    // being loaded as soon as a load starts, while the old document is still
    // shown and still runs scripts. A navigation inside the document (a
    // history push, a fragment) keeps the origin and is not followed.
    std::string shown_uri_;
};

// Creates the web view in `window`, in `context`, and starts loading the
// options' URL. It does not show the window.
std::unique_ptr<GtkWebViewImpl> create_gtk_webview(GtkPlatform& platform, WebKitWebContext* context,
                                                   GtkWindowImpl& window,
                                                   const WebViewOptions& options,
                                                   WebViewEvents events);

}  // namespace vireo::platform::gtk
