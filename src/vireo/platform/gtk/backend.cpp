#include "vireo/platform/gtk/backend.hpp"

#include <gtk/gtk.h>

namespace vireo::platform::gtk {

// A floating window is kept above other applications' windows, placed and
// centred through the window manager's X11 protocols; Wayland gives a GTK 3
// client none of these (the compositor places its windows and no protocol it
// speaks to GTK 3 keeps one above the others). So X11 goes first, and when
// no X display can be opened (none set, or its server gone) GDK goes on to
// the next backend, Wayland among them. GDK_BACKEND, when set, still orders
// the backends tried: every backend stays allowed.
void choose_backend() { gdk_set_allowed_backends("x11,*"); }

}  // namespace vireo::platform::gtk
