#pragma once
// The isolated world's relay as the GTK backend installs it: the embedded
// text with this run's invoke key written in as JSON. The page tests'
// script tool uses the same function.

#include <string>

#include "vireo/bridge/invocation.hpp"
#include "vireo/bridge/scripts.hpp"
#include "vireo/platform/gtk_scripts.hpp"

namespace vireo::platform::gtk {

inline std::string relay_script(const std::string& invoke_key) {
    return bridge::fill_template(scripts::kIpcRelay,
                                 {{"invoke_key", bridge::Json(invoke_key).dump()}});
}

}  // namespace vireo::platform::gtk
