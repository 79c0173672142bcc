#pragma once
// The built-in command groups, as tables on the command layer.

#include "vireo/commands/command.hpp"
#include "vireo/commands/path/directories.hpp"

namespace vireo::commands {

// Queries of a window, its monitors and the pointer, and setting its size.
Table window_commands();
// Queries of the web views.
Table webview_commands();
Table app_group();
Table event_group();
// `environment` says where the session's directories are (read once, at
// start-up, with path::process_environment).
Table path_group(path::DirectoryEnvironment environment);
Table image_group();
Table resources_group();
Table menu_group();
// The bridge's own fetch of large channel messages, as group brand::kChannelGroup.
Table channel_group();

// Registers every built-in group the shell has, in the order path, event,
// window, webview, app, resources, image, menu, and the bridge's channel group.
void register_builtin_groups(shell::App& app);

}  // namespace vireo::commands
