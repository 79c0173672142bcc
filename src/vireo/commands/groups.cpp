/*
 * Enters the built-in command tables into the application, one register_group call for each group
 * name.
 */
#include "vireo/commands/groups.hpp"

#include <string>

#include "vireo/brand.hpp"

namespace vireo::commands {

void register_builtin_groups(shell::App& app) {
    // The configuration must be loaded by now, because its identifier goes into the path
    // environment. This is the one group given its own argument limit.
    register_group(app, "path",
                   path_group(path::process_environment(app.context().config.identity.identifier)),
                   kPathArgumentsLimit);
    register_group(app, "event", event_group());
    register_group(app, "window", window_commands());
    register_group(app, "webview", webview_commands());
    register_group(app, "app", app_group());
    register_group(app, "resources", resources_group());
    register_group(app, "image", image_group());
    register_group(app, "menu", menu_group());
    register_group(app, std::string(brand::kChannelGroup), channel_group());
}

}  // namespace vireo::commands
