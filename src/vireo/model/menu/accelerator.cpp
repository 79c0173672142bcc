/*
 * Turns a shortcut text into a platform accelerator in three steps: split it at the plus signs,
 * read the parts before the last as modifiers, and hand the last to key_name. key_name folds the
 * accepted spellings of a key into one name and gives nothing for a key it does not know. The
 * first part that cannot be read ends the parse with an error quoting the whole text.
 */
#include "vireo/model/menu/accelerator.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vireo/model/menu/menu_text.hpp"

namespace vireo::model::menu {

using platform::Accelerator;
using text::trim;
using text::upper;

namespace {

// Key names, compared upper-cased, and the shell's name for each.
std::optional<std::string> key_name(std::string_view text) {
    // Letters come back in upper case whatever the case of the input, so "z" and "KeyZ" both give
    // "Z".
    const std::string name = upper(text);
    if (name.size() == 1) {
        const char c = name[0];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return name;
        static constexpr std::string_view kPunctuation = "=-,./;'[]\\`+";
        if (kPunctuation.find(c) != std::string_view::npos) return name;
        return std::nullopt;
    }
    // The DOM's code names: KeyA, Digit1.
    if (name.size() == 4 && name.starts_with("KEY") && name[3] >= 'A' && name[3] <= 'Z') {
        return name.substr(3);
    }
    if (name.size() == 6 && name.starts_with("DIGIT") && name[5] >= '0' && name[5] <= '9') {
        return name.substr(5);
    }
    // A lone "F" has already returned as a letter. F1 to F24 pass: "F12" builds 1, then 1 * 10 + 2
    // = 12. A leading zero is refused, so "F01" is not a second spelling of "F1".
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int number = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return std::nullopt;
            number = number * 10 + (name[i] - '0');
        }
        if (name[1] == '0' || number < 1 || number > 24) return std::nullopt;
        return name;
    }
    // The left column must be in upper case, as name already is, or the row could not match.
    static const std::array<std::pair<std::string_view, std::string_view>, 40> kNames{{
        {"ARROWUP", "ArrowUp"},
        {"UP", "ArrowUp"},
        {"ARROWDOWN", "ArrowDown"},
        {"DOWN", "ArrowDown"},
        {"ARROWLEFT", "ArrowLeft"},
        {"LEFT", "ArrowLeft"},
        {"ARROWRIGHT", "ArrowRight"},
        {"RIGHT", "ArrowRight"},
        {"SPACE", "Space"},
        {"ENTER", "Enter"},
        {"RETURN", "Enter"},
        {"TAB", "Tab"},
        {"BACKSPACE", "Backspace"},
        {"DELETE", "Delete"},
        {"DEL", "Delete"},
        {"ESCAPE", "Escape"},
        {"ESC", "Escape"},
        {"HOME", "Home"},
        {"END", "End"},
        {"PAGEUP", "PageUp"},
        {"PAGEDOWN", "PageDown"},
        {"INSERT", "Insert"},
        {"EQUAL", "="},
        {"PLUS", "+"},
        {"MINUS", "-"},
        {"COMMA", ","},
        {"PERIOD", "."},
        {"SLASH", "/"},
        {"SEMICOLON", ";"},
        {"QUOTE", "'"},
        {"BRACKETLEFT", "["},
        {"BRACKETRIGHT", "]"},
        {"BACKSLASH", "\\"},
        {"BACKQUOTE", "`"},
        {"NUMPADADD", "+"},
        {"NUMPADSUBTRACT", "-"},
        {"NUMPADENTER", "Enter"},
        {"NUMPADEQUAL", "="},
        {"SPACEBAR", "Space"},
        {"ESCAPEKEY", "Escape"},
    }};
    for (const auto& [from, to] : kNames) {
        if (name == from) return std::string(to);
    }
    return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    const std::string whole(text);
    auto failure = [&whole](std::string why) {
        return make_error("invalid accelerator `" + whole + "`: " + why);
    };
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            break;
        }
        // A "+" right at the end (or "++") is the plus key.
        if (plus + 1 == text.size() && (plus == start)) {
            // In "Ctrl++" the first pass takes "Ctrl" and sets start to 5, where the second plus
            // is also the last character, so it is the key. "Ctrl+" leaves an empty last part
            // instead and fails with "no key".
            parts.emplace_back("+");
            start = text.size() + 1;
            break;
        }
        parts.emplace_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    for (auto& part : parts) part = trim(part);
    if (parts.empty() || parts.back().empty()) return failure("no key");
    Accelerator accelerator;
    // The last part is left out, being the key. Modifiers may come in any order or repeat, since
    // each just sets a flag; an empty part, as in "Ctrl++Z", is refused as an unknown modifier.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string word = upper(parts[i]);
        if (word == "SHIFT") {
            accelerator.shift = true;
        } else if (word == "CTRL" || word == "CONTROL") {
            accelerator.ctrl = true;
        } else if (word == "ALT" || word == "OPTION") {
            accelerator.alt = true;
        } else if (word == "SUPER" || word == "CMD" || word == "COMMAND" || word == "META") {
            accelerator.super = true;
        } else if (word == "CMDORCTRL" || word == "CMDORCONTROL" || word == "COMMANDORCTRL" ||
                   word == "COMMANDORCONTROL") {
            // These set ctrl and not super, so "CmdOrCtrl+Shift+Z" gives ctrl, shift and the key
            // "Z".
            accelerator.ctrl = true;
        } else {
            return failure("unknown modifier `" + parts[i] + "`");
        }
    }
    auto key = key_name(parts.back());
    if (!key) return failure("unknown key `" + parts.back() + "`");
    accelerator.key = std::move(*key);
    return accelerator;
}

}  // namespace vireo::model::menu
