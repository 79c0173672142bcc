#pragma once
// The one web context of the process and its website data store.

#include <webkit2/webkit2.h>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::gtk {

class GtkPlatform;

// A new web context for the first web view's options, with the schemes
// registered. The caller owns the returned reference.
WebKitWebContext* make_web_context(GtkPlatform& platform, const WebViewOptions& options);

}  // namespace vireo::platform::gtk
