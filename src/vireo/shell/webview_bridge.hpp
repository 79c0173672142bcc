#pragma once
// The shell's side of the page bridge: the scripts a web view gets.

#include <string>
#include <vector>

#include "vireo/config/context.hpp"
#include "vireo/config/window_config.hpp"

namespace vireo::shell {

class App;

// The bridge scripts of a web view, in installation order (after the
// platform's own native-handler shim).
std::vector<std::string> initialization_scripts(const App& app, const config::WindowConfig& config);
// The same for any application configuration and invoke key.
std::vector<std::string> initialization_scripts(const config::Config& app_config,
                                                const config::WindowConfig& config,
                                                std::string invoke_key);

}  // namespace vireo::shell
