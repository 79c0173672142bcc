#pragma once
// A menu as the platform builds it: a plain tree of values, snapshot of the
// shell's menu objects. The platform builds a native menu from it, and
// rebuilds it whenever the shell hands it a new snapshot.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vireo::platform {

// One key with its modifiers. `key` is a name of the shell's own: "A".."Z",
// "0".."9", "F1".."F24", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
// "Space", "Enter", "Tab", "Backspace", "Delete", "Escape", "Home", "End",
// "PageUp", "PageDown", "Insert", or a punctuation character ("=", "-", ",",
// ".", "/", ";", "'", "[", "]", "\\", "`", "+").
struct Accelerator {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// The standard actions an item can trigger.
enum class StandardAction {
    separator,
    copy,
    cut,
    paste,
    select_all,
    undo,
    redo,
    minimize,
    maximize,    // maximize toggle
    fullscreen,  // fullscreen toggle
    hide,
    hide_others,
    show_all,
    close_window,
    quit,
    about,
    services,
};

// What the About panel shows. The page's About metadata may carry authors,
// comments, a license and a website too; they are not shown, and nothing in
// the panel opens a URI.
struct AboutInfo {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> short_version;
    std::optional<std::string> copyright;
    std::optional<std::string> credits;
    // RGBA pixels, row by row.
    std::vector<std::uint8_t> icon_rgba;
    std::uint32_t icon_width = 0;
    std::uint32_t icon_height = 0;
    bool operator==(const AboutInfo&) const = default;
};

// A freedesktop icon name, or pixels.
struct MenuIcon {
    std::string icon_name;  // empty when the icon is pixels
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const MenuIcon&) const = default;
};

struct MenuEntry {
    enum class Kind { normal, check, icon, standard, submenu };
    Kind kind = Kind::normal;
    std::string id;
    // "&" marks the mnemonic; "&&" is a literal "&".
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    std::optional<MenuIcon> icon;
    StandardAction action = StandardAction::separator;  // kind standard only
    AboutInfo about;                                    // action about only
    std::vector<MenuEntry> items;                       // kind submenu only
    bool operator==(const MenuEntry&) const = default;
};

struct MenuTree {
    std::string id;
    std::vector<MenuEntry> items;
    bool operator==(const MenuTree&) const = default;
};

// Reports the id of an item the user activated (not a standard item: the
// platform performs those itself). Runs on the main thread.
using MenuActivated = std::function<void(const std::string& id)>;

// The text without mnemonic marks: "&&" gives "&", a single "&" goes.
std::string displayed_text(const std::string& text);

}  // namespace vireo::platform
