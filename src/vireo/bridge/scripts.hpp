#pragma once
// The initialisation scripts installed in every web view's main frame at
// document start, built from the embedded page scripts with their template
// tokens (`__TEMPLATE_<name>__`) filled in.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vireo/bridge/callback_script.hpp"  // json_parse_expression

namespace vireo::bridge {

enum class FreezePrototype { off, on };
enum class ZoomHotkeys { off, on };

struct ScriptOptions {
    std::string invoke_key;
    std::string window_label;
    std::string webview_label;
    std::string os_name = "linux";
    FreezePrototype freeze_prototype = FreezePrototype::off;
    ZoomHotkeys zoom_hotkeys = ZoomHotkeys::off;
};

// Template values by token name (os_name, pattern, invoke_key, ...), each as
// JSON text.
std::map<std::string, std::string, std::less<>> template_values(const ScriptOptions& options);

// Replaces every `__TEMPLATE_<name>__` whose name has a value with the
// JSON.parse expression of that value; other text is kept as it is.
std::string fill_template(std::string_view script,
                          const std::map<std::string, std::string, std::less<>>& values);

// The scripts after the platform's native-handler shim, in installation
// order: presence, transport, metadata, the combined script (prototype
// freeze when on, pattern, ipc, core, event dispatch, in one function),
// path, event, window, webview, and zoom when its hotkeys are on.
std::vector<std::string> initialization_scripts(const ScriptOptions& options);

// The page scripts initialization_scripts needs that this build does not
// contain (empty in a complete build).
std::vector<std::string> missing_scripts(const ScriptOptions& options);

}  // namespace vireo::bridge
