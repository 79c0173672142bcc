#pragma once
// The custom URL schemes: `ipc` for the page bridge and the application's
// own scheme for its assets. Each request goes to the web view it names;
// every request is answered, on the main thread, with a response.

#include <webkit2/webkit2.h>

namespace vireo::platform::gtk {

class GtkPlatform;

inline constexpr const char* kIpcScheme = "ipc";

// Registers both schemes on `context`, and their security settings. Done
// once, before any web view of the context loads.
void register_schemes(WebKitWebContext* context, GtkPlatform& platform);

}  // namespace vireo::platform::gtk
