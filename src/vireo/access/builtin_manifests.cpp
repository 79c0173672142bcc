/*
 * Generates the permission manifests of the built-in command groups from constant name tables.
 * Each group's commands become pairs of allow and deny records, and its second list becomes the
 * group's default set. A separate core manifest holds no records and only points at the default
 * sets of the nine `core:` groups. A capability can therefore take everything usual through one
 * name and add single commands beside it.
 */
#include "vireo/access/builtin_manifests.hpp"

#include <span>
#include <string_view>

#include "vireo/brand.hpp"

namespace vireo::access {

namespace {

using Names = std::span<const std::string_view>;

// One command group: its manifest key, its commands, and the commands whose
// allow-permissions form its default set, in the set's order.
struct GroupTable {
    std::string_view manifest;
    // The spans do not own their names; they refer to the constexpr arrays below, which live as
    // long as the program.
    Names commands;
    // Each name here must also be in `commands`, since only that list produces records. A name
    // found only here would make the default set refer to a permission its manifest lacks.
    Names default_allows;
};

constexpr std::string_view kAppCommands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    brand::kVersionCommand,
    "version",
};
// Seven of the group's fourteen commands. Hiding or showing the application, its theme, its dock
// visibility and the data store commands need a grant of their own.
constexpr std::string_view kAppDefaults[] = {
    "version",         "name",        brand::kVersionCommand,
    "identifier",      "bundle_type", "register_listener",
    "remove_listener",
};

constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
// Same four names as the command list, so the default set covers the whole group; a new command
// joins it only if added here too.
constexpr std::string_view kEventDefaults[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kImageDefaults[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// Names need to be unique only within a group: `new` also appears under image and tray, and
// `set_icon` under tray and window. The manifest key tells them apart.
constexpr std::string_view kMenuCommands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// Holds all 22 menu commands in another order, so nothing in this group needs a separate grant.
constexpr std::string_view kMenuDefaults[] = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

constexpr std::string_view kPathCommands[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory",
};
constexpr std::string_view kPathDefaults[] = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute",
};

// This `close` is part of the core defaults, while the window group's `close` is a different
// permission and is not.
constexpr std::string_view kResourcesCommands[] = {"close"};
constexpr std::string_view kResourcesDefaults[] = {"close"};

constexpr std::string_view kTrayCommands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
// All eleven tray commands are on by default.
constexpr std::string_view kTrayDefaults[] = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_show_menu_on_left_click",
};

constexpr std::string_view kWebviewCommands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Four of eighteen commands. `webview_size` and `webview_position` are included, but their
// `set_webview_` counterparts are not, and neither are creating, closing or reparenting web views.
constexpr std::string_view kWebviewDefaults[] = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};

constexpr std::string_view kWindowCommands[] = {
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
// Almost all of these are queries; the exception is `internal_toggle_maximize`, which is included
// although plain `toggle_maximize` is not. Setters such as `set_size` are absent, so a capability
// has to name them one by one, as in `core:window:allow-set-size`.
constexpr std::string_view kWindowDefaults[] = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "internal_toggle_maximize",
};

// This group stands outside the core bundle: it is missing from kCoreDefaultGroups, so
// `core:default` does not grant it and a capability must ask for it separately.
constexpr std::string_view kLogCommands[] = {"log"};
constexpr std::string_view kLogDefaults[] = {"log"};

constexpr GroupTable kGroups[] = {
    {"core:app", kAppCommands, kAppDefaults},
    {"core:event", kEventCommands, kEventDefaults},
    {"core:image", kImageCommands, kImageDefaults},
    {"core:menu", kMenuCommands, kMenuDefaults},
    {"core:path", kPathCommands, kPathDefaults},
    {"core:resources", kResourcesCommands, kResourcesDefaults},
    {"core:tray", kTrayCommands, kTrayDefaults},
    {"core:webview", kWebviewCommands, kWebviewDefaults},
    {"core:window", kWindowCommands, kWindowDefaults},
    {"log", kLogCommands, kLogDefaults},
};

// The bundle manifest's default set: these groups' default sets, in order.
constexpr std::string_view kCoreDefaultGroups[] = {
    "core:path",  "core:event",     "core:window", "core:webview", "core:app",
    "core:image", "core:resources", "core:menu",   "core:tray",
};

// Fills only the allowed list; deny_permission is its mirror and fills only the denied one. Each
// record covers exactly one command.
PermissionRecord allow_permission(std::string_view command) {
    PermissionRecord record;
    record.identifier = allow_identifier(command);
    record.allowed_commands.emplace_back(command);
    return record;
}

PermissionRecord deny_permission(std::string_view command) {
    PermissionRecord record;
    record.identifier = deny_identifier(command);
    record.denied_commands.emplace_back(command);
    return record;
}

// Every command yields two records, so the event group's four commands give eight, while its
// default set lists just the four allow identifiers. Deny records never enter a default set and
// take effect only when a capability names them.
Manifest group_manifest(const GroupTable& group) {
    Manifest manifest;
    manifest.key = std::string(group.manifest);
    for (std::string_view command : group.commands) {
        for (PermissionRecord record : {allow_permission(command), deny_permission(command)}) {
            // The key is a separate copy because the record moved in beside it keeps its own
            // identifier.
            std::string id = record.identifier;
            manifest.permissions.emplace(std::move(id), std::move(record));
        }
    }
    PermissionSet defaults{std::string(kDefaultSet), {}, {}};
    for (std::string_view command : group.default_allows) {
        // Left unqualified, as the permission belongs to this same manifest.
        defaults.permissions.push_back(allow_identifier(command));
    }
    manifest.default_set = std::move(defaults);
    return manifest;
}

Manifest core_manifest() {
    Manifest manifest;
    manifest.key = std::string(kCoreManifest);
    PermissionSet defaults{std::string(kDefaultSet), {}, {}};
    for (std::string_view group : kCoreDefaultGroups) {
        // Qualified with the group's key because the set belongs to another manifest. One step of
        // indirection thus leads from the core default to a group's default and then to its allow
        // records.
        defaults.permissions.push_back(qualified_identifier(group, kDefaultSet));
    }
    manifest.default_set = std::move(defaults);
    return manifest;
}

}  // namespace

// Builds a new collection on each call, eleven manifests in all: the core one and ten groups. A
// group named in kCoreDefaultGroups must also have its row in kGroups, or the core default would
// point at a manifest that is not here.
Manifests builtin_manifests() {
    Manifests manifests;
    manifests.emplace(std::string(kCoreManifest), core_manifest());
    for (const GroupTable& group : kGroups) {
        manifests.emplace(std::string(group.manifest), group_manifest(group));
    }
    return manifests;
}

}  // namespace vireo::access
