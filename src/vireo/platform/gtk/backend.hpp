#pragma once
// Which GDK backend the windows run on, chosen before GTK starts.

namespace vireo::platform::gtk {

// Prefers X11 wherever an X display can be opened, the X server of a Wayland
// session (XWayland) included, and runs as a Wayland client otherwise. A
// GDK_BACKEND the user set still decides the order. Call before GTK is
// initialised.
void choose_backend();

}  // namespace vireo::platform::gtk
