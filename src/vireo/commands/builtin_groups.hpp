#pragma once
// The shell's built-in command groups, registered for every application.

#include "vireo/commands/command.hpp"

namespace vireo::commands {

// Queries of a window, its monitors and the pointer, and setting its size.
Table window_commands();
// Queries of the web views.
Table webview_commands();

// Registers the built-in groups, in the order window, webview.
void register_builtin_groups(shell::App& app);

}  // namespace vireo::commands
