/*
 * Stands in for a browser view by storing the current URL and each evaluated script without
 * running anything; loads report their commit synchronously, and the destructor takes the view off
 * the platform's list.
 */
#include "vireo/platform/headless/headless_webview.hpp"

#include "vireo/platform/headless/headless_platform.hpp"

namespace vireo::platform::headless {

HeadlessWebView::HeadlessWebView(HeadlessPlatform& platform, const Window& window,
                                 WebViewOptions options, WebViewEvents events)
    : platform_(platform),
      window_(window),
      options_(std::move(options)),
      events_(std::move(events)) {}

HeadlessWebView::~HeadlessWebView() { platform_.forget(this); }

void HeadlessWebView::load_url(const std::string& url) {
    require_main_thread("WebView::load_url");
    // Loads commit at once here.
    url_ = url;
    // Called after url_ is set, so a handler that asks for url() gets the new address.
    if (events_.document_committed) events_.document_committed();
}

std::string HeadlessWebView::url() const {
    require_main_thread("WebView::url");
    return url_;
}

void HeadlessWebView::evaluate_script(const std::string& script) {
    require_main_thread("WebView::evaluate_script");
    evaluated_.push_back(script);
}

PhysicalPosition HeadlessWebView::position() const {
    require_main_thread("WebView::position");
    return {};
}

PhysicalSize HeadlessWebView::size() const {
    require_main_thread("WebView::size");
    // Computed from the window on each call, so the view follows every resize without being told.
    return window_.inner_size();
}

}  // namespace vireo::platform::headless
