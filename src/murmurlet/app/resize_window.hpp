#pragma once

#include "vireo/shell/app.hpp"

namespace murmurlet::app {

// Switches the capsule between its collapsed strip and its expanded panel.
// Sizes are physical pixels; the window takes its new size after the
// current event. No window labelled `main`: nothing happens.
void resize_window(vireo::shell::App& app, bool expanded);

}  // namespace murmurlet::app
