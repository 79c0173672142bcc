// Menu objects without the command layer: shortcuts, displayed texts and the
// default application menu.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vireo/brand.hpp"
#include "vireo/model/menu/accelerator.hpp"
#include "vireo/model/menu/default_menu.hpp"
#include "vireo/model/menu/icon_names.hpp"
#include "vireo/model/menu/menu_model.hpp"

namespace vireo::model::menu {
namespace {

using platform::Accelerator;
using platform::StandardAction;

// The flags are passed in the order shift, ctrl, alt, super, the same order `Accelerator` takes
// them in, with the key last there and first here. All four are plain bools, so swapping two at a
// call still compiles and only shows up as a wrong expectation: `keys("Z", true, true, false,
// false)` means Shift and Ctrl with Z.
Accelerator keys(std::string key, bool shift, bool ctrl, bool alt, bool super) {
    return Accelerator{shift, ctrl, alt, super, std::move(key)};
}

// The table fixes the normal form that parsing must reach, so different spellings compare equal.
// Modifier words match in any case and in any order, `CmdOrCtrl` and its variants set ctrl, while
// plain `Cmd` or `Command` sets super, and `Option` is alt. Letters come out in upper case,
// `Digit9` becomes `9`, `Up` becomes `ArrowUp`, and punctuation names become their character. The
// plus sign is both separator and key: `Ctrl++` has to give ctrl with the key `+`.
TEST(Accelerators, ModifierWordsAndKeysReadAsKeyAndModifiers) {
    struct Case {
        std::string text;
        Accelerator expected;
    };
    const Case cases[] = {
        {"CmdOrCtrl+Q", keys("Q", false, true, false, false)},
        {"CmdOrControl+q", keys("Q", false, true, false, false)},
        {"CommandOrCtrl+Shift+Z", keys("Z", true, true, false, false)},
        {"commandorcontrol+a", keys("A", false, true, false, false)},
        {"Ctrl+Alt+Delete", keys("Delete", false, true, true, false)},
        {"Control+Option+F5", keys("F5", false, true, true, false)},
        {"Super+Space", keys("Space", false, false, false, true)},
        {"Cmd+Enter", keys("Enter", false, false, false, true)},
        {"Command+Tab", keys("Tab", false, false, false, true)},
        {"SHIFT+alt+super+ctrl+F24", keys("F24", true, true, true, true)},
        {"F1", keys("F1", false, false, false, false)},
        {"Ctrl+9", keys("9", false, true, false, false)},
        {"Ctrl+Digit9", keys("9", false, true, false, false)},
        {"Ctrl+KeyK", keys("K", false, true, false, false)},
        {"Alt+Up", keys("ArrowUp", false, false, true, false)},
        {"Alt+ArrowDown", keys("ArrowDown", false, false, true, false)},
        {"Alt+Left", keys("ArrowLeft", false, false, true, false)},
        {"Alt+ArrowRight", keys("ArrowRight", false, false, true, false)},
        {"Ctrl+Backspace", keys("Backspace", false, true, false, false)},
        {"Escape", keys("Escape", false, false, false, false)},
        {"Esc", keys("Escape", false, false, false, false)},
        {"Ctrl+Home", keys("Home", false, true, false, false)},
        {"Ctrl+End", keys("End", false, true, false, false)},
        {"Ctrl+PageUp", keys("PageUp", false, true, false, false)},
        {"Ctrl+PageDown", keys("PageDown", false, true, false, false)},
        {"Ctrl+=", keys("=", false, true, false, false)},
        {"Ctrl+Equal", keys("=", false, true, false, false)},
        {"Ctrl+-", keys("-", false, true, false, false)},
        {"Ctrl+Minus", keys("-", false, true, false, false)},
        {"Ctrl+Plus", keys("+", false, true, false, false)},
        {"Ctrl++", keys("+", false, true, false, false)},
        {"Ctrl+,", keys(",", false, true, false, false)},
        {"Ctrl+Comma", keys(",", false, true, false, false)},
        {"Ctrl+Period", keys(".", false, true, false, false)},
        {"Ctrl+/", keys("/", false, true, false, false)},
        {"Ctrl+Semicolon", keys(";", false, true, false, false)},
        {"Ctrl+Quote", keys("'", false, true, false, false)},
        {"Ctrl+[", keys("[", false, true, false, false)},
        {"Ctrl+BracketRight", keys("]", false, true, false, false)},
        {"Ctrl+Backslash", keys("\\", false, true, false, false)},
        {"Ctrl+`", keys("`", false, true, false, false)},
        {" Ctrl + Shift + P ", keys("P", true, true, false, false)},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        // The assertion ends the test here because the next line dereferences the result, which
        // holds a value only on success. The error text is read only when the check has failed.
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

// Each message quotes the whole input first and then the part that was refused. The function keys
// stop at both ends, so F0 and F25 fail where F1 and F24 in the table above pass. An unknown word
// before a plus is reported as a modifier and one in last place as a key. `Ctrl+` has no key at
// all, unlike `Ctrl++`, and a character of more than one byte is quoted whole.
TEST(Accelerators, UnknownKeysAndModifiersAreRefusedWithTheirName) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"Ctrl+Foo", "invalid accelerator `Ctrl+Foo`: unknown key `Foo`"},
        {"Ctrl+F25", "invalid accelerator `Ctrl+F25`: unknown key `F25`"},
        {"Ctrl+F0", "invalid accelerator `Ctrl+F0`: unknown key `F0`"},
        {"Hyper+A", "invalid accelerator `Hyper+A`: unknown modifier `Hyper`"},
        {"Ctrl+", "invalid accelerator `Ctrl+`: no key"},
        {"", "invalid accelerator ``: no key"},
        {"Ctrl+ü", "invalid accelerator `Ctrl+ü`: unknown key `ü`"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error().message, c.message);
    }
}

// A single `&` marks the mnemonic and vanishes, while a pair stands for one literal `&`. Pairs are
// taken from the left: in `&&&Edit` the first two give `&`, the third is a mark before `E`, and
// the result is `&Edit`. A lone mark at the end has no letter to mark and is dropped too.
TEST(MenuTexts, MnemonicMarksAreDroppedAndDoubledOnesKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"C&lose Window", "Close Window"},
        {"Select &All", "Select All"},
        {"Salt && Pepper", "Salt & Pepper"},
        {"&&&Edit", "&Edit"},
        {"End&", "End"},
        {"plain", "plain"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(platform::displayed_text(stored), shown) << stored;
}

// What is expected of one menu item. Kind and enabled state are left out because `expect_submenu`
// demands the same values for every row.
struct Row {
    std::string text;
    // An empty value is a demand as well: the item must then have no accelerator.
    std::optional<Accelerator> shortcut;
    StandardAction action;
};

// Unlike `keys`, the optional flags here are shift and then alt, since ctrl is fixed. `ctrl("H",
// false, true)` is therefore Ctrl+Alt+H, and `ctrl("Z", true)` is Ctrl+Shift+Z.
Accelerator ctrl(std::string key, bool shift = false, bool alt = false) {
    return keys(std::move(key), shift, true, alt, false);
}

// Compares the submenu itself, then its items with the rows by position, so the order of the items
// is part of the check. The function must return void because it uses `ASSERT_EQ`. A failure there
// leaves only this function, and the calling test goes on to its next submenu.
void expect_submenu(const MenuItem& submenu, const std::string& title,
                    const std::vector<Row>& rows) {
    EXPECT_EQ(submenu.kind, Kind::submenu);
    EXPECT_EQ(submenu.text, title);
    EXPECT_TRUE(submenu.enabled);
    // Both lists are indexed with the same `i` below, so unequal lengths have to stop the
    // comparison first.
    ASSERT_EQ(submenu.items.size(), rows.size()) << title;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MenuItem& item = *submenu.items[i];
        EXPECT_EQ(item.kind, Kind::predefined) << title << " " << i;
        EXPECT_EQ(item.action, rows[i].action) << title << " " << i;
        EXPECT_EQ(item.text, rows[i].text) << title << " " << i;
        // Two optionals are compared, so both being empty counts as equal, and one being empty is
        // a failure.
        EXPECT_EQ(item.accelerator, rows[i].shortcut) << title << " " << i;
        EXPECT_TRUE(item.enabled);
    }
}

// The first and third arguments differ only in the case of their first letter, which shows where
// each one goes: "Murmurlet" titles the first submenu, and "murmurlet" appears in the About, Hide
// and Quit texts.
TEST(DefaultMenu, SixSubmenusWithTheStandardItemsAndShortcuts) {
    const auto menu = make_default_menu("Murmurlet", "1.0.0", "murmurlet");
    ASSERT_EQ(menu->kind, Kind::menu);
    // The lines below index `items` from 0 to 5 without a further check.
    ASSERT_EQ(menu->items.size(), 6u);
    using A = StandardAction;
    expect_submenu(*menu->items[0], "Murmurlet",
                   {{"About murmurlet", std::nullopt, A::about},
                    {"", std::nullopt, A::separator},
                    {"Services", std::nullopt, A::services},
                    {"", std::nullopt, A::separator},
                    {"Hide murmurlet", ctrl("H"), A::hide},
                    {"Hide Others", ctrl("H", false, true), A::hide_others},
                    {"", std::nullopt, A::separator},
                    {"Quit murmurlet", ctrl("Q"), A::quit}});
    // Item texts keep their `&` marks in the model. They are removed only by `displayed_text`, so
    // the expected text here is the marked one.
    expect_submenu(*menu->items[1], "File", {{"C&lose Window", ctrl("W"), A::close_window}});
    expect_submenu(*menu->items[2], "Edit",
                   {{"Undo", ctrl("Z"), A::undo},
                    {"Redo", ctrl("Z", true), A::redo},
                    {"", std::nullopt, A::separator},
                    {"Cu&t", ctrl("X"), A::cut},
                    {"&Copy", ctrl("C"), A::copy},
                    {"&Paste", ctrl("V"), A::paste},
                    {"Select &All", ctrl("A"), A::select_all}});
    // F11 stands without a modifier, so this row uses `keys`; `ctrl` would set the ctrl flag.
    expect_submenu(
        *menu->items[3], "View",
        {{"Toggle Full Screen", keys("F11", false, false, false, false), A::fullscreen}});
    // Close Window appears here a second time, with the same shortcut and action as in the File
    // submenu. The item shown as "Zoom" carries the maximize action.
    expect_submenu(*menu->items[4], "Window",
                   {{"&Minimize", ctrl("M"), A::minimize},
                    {"Zoom", std::nullopt, A::maximize},
                    {"", std::nullopt, A::separator},
                    {"C&lose Window", ctrl("W"), A::close_window}});
    // An empty list of rows still checks the title and that the submenu is present and enabled
    // with no items.
    expect_submenu(*menu->items[5], "Help", {});
    // These two submenus must carry the fixed ids from the brand header, because code that looks
    // them up by id depends on that and not on their position or title.
    EXPECT_EQ(menu->items[4]->id, brand::kWindowMenuId);
    EXPECT_EQ(menu->items[5]->id, brand::kHelpMenuId);

    const MenuItem& about = *menu->items[0]->items[0];
    EXPECT_EQ(about.about.name, "Murmurlet");
    EXPECT_EQ(about.about.version, "1.0.0");
    EXPECT_FALSE(about.about.copyright);
    EXPECT_FALSE(about.about.credits);
    EXPECT_TRUE(about.about.icon_rgba.empty());
}

// An empty third argument must leave no space behind the verb, so "About" is expected and not
// "About ". Positions 0, 4 and 7 are the items whose texts contain the name.
TEST(DefaultMenu, WithoutAnApplicationNameTheItemsReadBare) {
    const auto menu = make_default_menu("Murmurlet", "1.0.0", "");
    const auto& app = menu->items[0]->items;
    EXPECT_EQ(app[0]->text, "About");
    EXPECT_EQ(app[4]->text, "Hide");
    EXPECT_EQ(app[7]->text, "Quit");
    // The whole text is trimmed: white space after the name goes.
    EXPECT_EQ(make_default_menu("M", "1", "Murmur  ")->items[0]->items[7]->text, "Quit Murmur");
}

// Six names are sampled here. The lookup is case-sensitive and goes one way only: "Add" gives
// "list-add", but neither "add" nor the result "list-add" is accepted as input.
TEST(NativeIcons, EveryNameMapsAndOthersDoNot) {
    for (std::string_view name :
         {"Add", "Folder", "TrashFull", "UserGuest", "StatusAvailable", "LockLocked"}) {
        EXPECT_TRUE(freedesktop_icon_name(name).has_value()) << name;
    }
    // Comparing the optional directly with the text makes a missing name fail the check without
    // dereferencing an empty value.
    EXPECT_EQ(freedesktop_icon_name("Add"), "list-add");
    EXPECT_EQ(freedesktop_icon_name("Folder"), "folder");
    EXPECT_FALSE(freedesktop_icon_name("add").has_value());
    EXPECT_FALSE(freedesktop_icon_name("list-add").has_value());
}

}  // namespace
}  // namespace vireo::model::menu
