#pragma once
// The web view's answers to what a page asks of it outside the bridge:
// media capture, new windows, navigations, downloads and file selection.

#include <webkit2/webkit2.h>

namespace vireo::platform::gtk {

// Connects the answers to `view`. The media decision asks the web view's
// events (GtkWebViewImpl::of), so it is denied once the web view is gone.
void answer_page_requests(WebKitWebView* view);

// Cancels every download the context starts (links with a download
// attribute skip the web view's policy decisions and arrive here).
void refuse_downloads(WebKitWebContext* context);

}  // namespace vireo::platform::gtk
