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
// The most bytes of arguments a path command takes: a path is at most
// kMaxPathLength bytes, and a list of 256 of them is more than any page
// resolves or joins; more is refused before it is read, so that no page
// makes the main thread parse megabytes of path parts.
inline constexpr std::size_t kPathArgumentsLimit = 1024 * 1024;
Table image_group();
Table resources_group();
Table menu_group();
// The bridge's own fetch of large channel messages, as group brand::kChannelGroup.
Table channel_group();

// Registers every built-in group the shell has, in the order path, event,
// window, webview, app, resources, image, menu, and the bridge's channel group.
void register_builtin_groups(shell::App& app);

}  // namespace vireo::commands
