#pragma once
// The app group: what the application says about itself.
//
// `register_listener` and `remove_listener` have no handler in this shell;
// the command layer's answer for an unknown command ("Command <name> not
// found") is their answer.

#include <string>
#include <string_view>

#include "vireo/config/context.hpp"

namespace vireo::commands::app {

// The package name, version and the application's identifier.
std::string name(const config::Context& context);
std::string version(const config::Context& context);
std::string identifier(const config::Context& context);

// The shell's own version (the shell-version command).
std::string_view shell_version();

// How this copy of the program was packaged: "deb", "rpm", "appimage", "msi",
// "nsis", or "app" when no packaging step marked it. It is read from a marker
// in the executable that a packaging step overwrites in place.
std::string bundle_type();

// The marker's text as it stands in the executable now (up to its first zero
// byte), and the answer a given marker text gives.
std::string bundle_type_marker();
std::string bundle_type_for_marker(std::string_view marker);

}  // namespace vireo::commands::app
