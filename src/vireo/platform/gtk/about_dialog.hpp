#pragma once
// The About panel a standard About item opens.

#include <gtk/gtk.h>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::gtk {

// Shows a non-modal About dialog with what `about` gives, on top of
// `parent` when there is one; it goes away when answered.
void show_about(const AboutInfo& about, GtkWindow* parent);

}  // namespace vireo::platform::gtk
