/*
 * Turns window and application configuration into the options from which the bridge builds its
 * scripts. The overload taking an App only passes that app's configuration and invoke key on to
 * the other one.
 */
#include "vireo/shell/webview_bridge.hpp"

#include "vireo/bridge/scripts.hpp"
#include "vireo/shell/app.hpp"

namespace vireo::shell {

std::vector<std::string> initialization_scripts(const App& app,
                                                const config::WindowConfig& config) {
    return initialization_scripts(app.context().config, config, app.invoke_key());
}

std::vector<std::string> initialization_scripts(const config::Config& app_config,
                                                const config::WindowConfig& config,
                                                std::string invoke_key) {
    bridge::ScriptOptions options;
    options.invoke_key = std::move(invoke_key);
    // Window and web view get the same label, both from the window record, so code that looks up
    // either by this label finds the matching pair.
    options.window_label = config.label;
    options.webview_label = config.label;
    options.freeze_prototype = app_config.app.security.freeze_prototype
                                   ? bridge::FreezePrototype::on
                                   : bridge::FreezePrototype::off;
    options.zoom_hotkeys =
        config.zoom_hotkeys_enabled ? bridge::ZoomHotkeys::on : bridge::ZoomHotkeys::off;
    return bridge::initialization_scripts(options);
}

}  // namespace vireo::shell
