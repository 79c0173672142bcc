/*
 * Holds, as compile-time constants, the texts by which native code and pages recognise each other:
 * script globals, headers, payload keys, URL schemes and reserved ids, along with a few fixed
 * messages. No constant is built from another, so a name that appears inside several literals has
 * to be changed in each of them.
 */
#pragma once
// Every name that carries the shell's brand, in one place. The page-side
// client library keeps the same names in one module of its own.

#include <string_view>

namespace vireo::brand {

inline constexpr std::string_view kShellName = "Vireo";
inline constexpr std::string_view kShellVersion = "0.1.0";

inline constexpr std::string_view kPresenceFlag = "isVireo";
inline constexpr std::string_view kInternals = "__VIREO_INTERNALS__";
inline constexpr std::string_view kPatternProperty = "__VIREO_PATTERN__";
inline constexpr std::string_view kEventPluginInternals = "__VIREO_EVENT_PLUGIN_INTERNALS__";
inline constexpr std::string_view kDragRegionAttribute = "data-vireo-drag-region";

inline constexpr std::string_view kCallbackHeader = "Vireo-Callback";
inline constexpr std::string_view kErrorHeader = "Vireo-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Vireo-Invoke-Key";
inline constexpr std::string_view kResponseHeader = "Vireo-Response";
inline constexpr std::string_view kChannelIdHeader = "Vireo-Channel-Id";

inline constexpr std::string_view kInvokeKeyField = "__VIREO_INVOKE_KEY__";
inline constexpr std::string_view kToIpcKey = "__VIREO_TO_IPC_KEY__";
inline constexpr std::string_view kChannelGroup = "__VIREO_CHANNEL__";
// Has the shape `command_key` produces: "plugin:", then the text of kChannelGroup, then "|fetch".
// A renamed group must be repeated here or the two stop matching.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__VIREO_CHANNEL__|fetch";

inline constexpr std::string_view kEventPrefix = "vireo://";
inline constexpr std::string_view kAppScheme = "vireo";
// `app_asset_url` dereferences the parse result directly, so this must remain an absolute URL that
// parses. `classify_origin` treats pages with its scheme and host as local, so a new value changes
// which pages count as the application's own.
inline constexpr std::string_view kAppBaseUrl = "vireo://localhost";
inline constexpr std::string_view kAssetScheme = "asset";

inline constexpr std::string_view kVersionCommand = "vireo_version";
inline constexpr std::string_view kBundleTypeMarker = "__VIREO_BUNDLE_TYPE_VAR_UNK";
inline constexpr std::string_view kWindowMenuId = "__VIREO_WINDOW_MENU__";
inline constexpr std::string_view kHelpMenuId = "__VIREO_HELP_MENU__";

inline constexpr std::string_view kContextThreadName = "vireo-context";
inline constexpr std::string_view kContextFailedLine =
    "vireo: the generated application context failed during creation";
inline constexpr std::string_view kRunFailedMessage = "error while running vireo application";
inline constexpr std::string_view kPlaceholderTitle = "Vireo App";

}  // namespace vireo::brand
