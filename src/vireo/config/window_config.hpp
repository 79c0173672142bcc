/*
 * Holds the settings of a window and its web view as plain data, with defaults that let a record
 * be built by naming only what differs. `PageLocation` carries the page in classified form, so
 * later code can switch on its kind instead of parsing again. `SizeConstraints` is a small view of
 * four of the record's fields, copied out so that clamping needs no whole record. Optional fields
 * separate "not configured" from any actual value, and readers must test them before use.
 */
#pragma once
// The window configuration record: everything about one window and its web
// view, fixed at build time. Sizes and positions are logical points.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vireo/brand.hpp"
#include "vireo/url/url.hpp"

namespace vireo::config {

// Where a window's page comes from, classified in this order: an external
// URL (http/https), a URL of another scheme, or a path relative to the
// application's base URL.
struct PageLocation {
    // `page_url` resolves only `app` against the base URL; for the other two kinds it returns the
    // stored URL as it is.
    enum class Kind { external, custom_protocol, app };
    Kind kind = Kind::app;
    std::string text = "index.html";  // the path for `app`; the URL text otherwise
    // Empty for `app`. If it is empty for another kind, which `classify` never produces,
    // `page_url` returns an error.
    std::optional<url::Url> url;      // parsed, for `external` and `custom_protocol`

    static PageLocation classify(std::string text);
    // Despite the name, the result is not forced to `app`: text that parses as a full URL comes
    // back as `external` or `custom_protocol`.
    static PageLocation app_path(std::string path) { return classify(std::move(path)); }
};

struct Color {
    // Alpha starts at 0 like the other channels, so a colour given only red, green and blue has
    // alpha 0, not 255.
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Color&) const = default;
};

struct Position {
    double x = 0, y = 0;
    bool operator==(const Position&) const = default;
};

// Keep the window inside its monitor's work area: `true` (no margin) or a
// margin in physical pixels.
struct PreventOverflowMargin {
    // Each margin is taken off the work area once, not per side: a width of 20 leaves 20 pixels
    // less room, not 40.
    std::uint32_t width = 0, height = 0;
    bool operator==(const PreventOverflowMargin&) const = default;
};
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

// Names for both desktop families in one list: those up to `under_page_background` correspond to
// macOS visual effect materials, and those from `mica` on to Windows backdrops.
enum class Effect {
    appearance_based,
    light,
    dark,
    medium_light,
    ultra_dark,
    titlebar,
    selection,
    menu,
    popover,
    sidebar,
    header_view,
    sheet,
    window_background,
    hud_window,
    full_screen_ui,
    tooltip,
    content_background,
    under_window_background,
    under_page_background,
    mica,
    mica_dark,
    mica_light,
    tabbed,
    tabbed_dark,
    tabbed_light,
    blur,
    acrylic,
};
enum class EffectState { follows_window_active_state, active, inactive };

// State, radius and colour are each optional on their own, so a radius of 0 can be told from no
// radius given.
struct WindowEffects {
    std::vector<Effect> effects;
    std::optional<EffectState> state;
    std::optional<double> radius;
    std::optional<Color> color;
};

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
// `disabled` is an explicit choice and differs from leaving the field in `WindowConfig` unset.
enum class BackgroundThrottling { disabled, suspend, throttle };
// `default` is a keyword, hence the underscore.
enum class ScrollBarStyle { default_, fluent_overlay };

// The trailing numbers give each field's place, and `SizeConstraints` refers to them, so inserting
// or moving a field means renumbering. C++ designated initializers must also follow the
// declaration order, and a moved field would break those that name it.
struct WindowConfig {
    std::string label = "main";                                         // 1
    bool create = true;                                                 // 2
    PageLocation url = PageLocation::app_path("index.html");            // 3
    std::optional<std::string> user_agent;                              // 4
    bool drag_drop_enabled = true;                                      // 5
    // When there is a monitor, centring overrides x and y; with an empty monitor list a configured
    // position is kept.
    bool center = false;                                                // 6
    // Position takes effect only when both x and y are set; x alone is ignored by
    // `compute_placement`, and the platform places the window.
    std::optional<double> x;                                            // 7
    std::optional<double> y;                                            // 8
    // The requested inner size, before limits: `compute_placement` first clamps it into fields
    // 11-14 and may then shrink it to fit the monitor.
    double width = 800;                                                 // 9
    double height = 600;                                                // 10
    // Each limit works alone, so a record may set a minimum width and nothing else.
    std::optional<double> min_width;                                    // 11
    std::optional<double> min_height;                                   // 12
    std::optional<double> max_width;                                    // 13
    std::optional<double> max_height;                                   // 14
    // Absent and `false` both skip the check, `true` checks with no margin, and a
    // `PreventOverflowMargin` checks with that margin. The check comes after clamping, so on a
    // small monitor the size can end up below the configured minimum.
    std::optional<PreventOverflow> prevent_overflow;                    // 15
    bool resizable = true;                                              // 16
    bool maximizable = true;                                            // 17
    bool minimizable = true;                                            // 18
    bool closable = true;                                               // 19
    std::string title = std::string(brand::kPlaceholderTitle);          // 20
    bool fullscreen = false;                                            // 21
    bool focus = true;                                                  // 22
    bool focusable = true;                                              // 23
    bool transparent = false;                                           // 24
    bool maximized = false;                                             // 25
    bool visible = true;                                                // 26
    bool decorations = true;                                            // 27
    bool always_on_bottom = false;                                      // 28
    bool always_on_top = false;                                         // 29
    bool visible_on_all_workspaces = false;                             // 30
    bool content_protected = false;                                     // 31
    bool skip_taskbar = false;                                          // 32
    std::optional<std::string> window_classname;                        // 33
    std::optional<Theme> theme;                                         // 34
    TitleBarStyle title_bar_style = TitleBarStyle::visible;             // 35
    std::optional<Position> traffic_light_position;                     // 36
    bool hidden_title = false;                                          // 37
    bool accept_first_mouse = false;                                    // 38
    std::optional<std::string> tabbing_identifier;                      // 39
    std::optional<std::string> additional_browser_args;                 // 40
    bool shadow = true;                                                 // 41
    std::optional<WindowEffects> window_effects;                        // 42
    bool incognito = false;                                             // 43
    std::optional<std::string> parent;                                  // 44
    std::optional<url::Url> proxy_url;                                  // 45
    bool zoom_hotkeys_enabled = false;                                  // 46
    bool browser_extensions_enabled = false;                            // 47
    bool use_https_scheme = false;                                      // 48
    std::optional<bool> devtools;                                       // 49
    std::optional<Color> background_color;                              // 50
    std::optional<BackgroundThrottling> background_throttling;          // 51
    bool javascript_disabled = false;                                   // 52
    bool allow_link_preview = true;                                     // 53
    bool disable_input_accessory_view = false;                          // 54
    std::optional<std::string> data_directory;                          // 55
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;  // 56
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_;         // 57
};

// The size constraints of a record (fields 11-14).
struct SizeConstraints {
    // `of` fills these by position and all four have the same type, so changing the order here
    // without changing it there would compile and silently swap limits.
    std::optional<double> min_width, min_height, max_width, max_height;
    static SizeConstraints of(const WindowConfig& c) {
        return {c.min_width, c.min_height, c.max_width, c.max_height};
    }
    // Clamps a logical size into the constraints (minimum wins over maximum).
    void clamp(double& width, double& height) const;
};

}  // namespace vireo::config
