#include "vireo/model/menu/menu_model.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vireo/brand.hpp"
#include "vireo/bridge/args.hpp"
#include "vireo/model/image.hpp"

namespace vireo::model::menu {

using platform::Accelerator;
using platform::StandardAction;

namespace {

constexpr std::array<std::pair<Kind, std::string_view>, 6> kKinds{{
    {Kind::menu, "Menu"},
    {Kind::menu_item, "MenuItem"},
    {Kind::predefined, "Predefined"},
    {Kind::submenu, "Submenu"},
    {Kind::check, "Check"},
    {Kind::icon, "Icon"},
}};

constexpr std::array<std::pair<std::string_view, StandardAction>, 17> kStandardNames{{
    {"Separator", StandardAction::separator},
    {"Copy", StandardAction::copy},
    {"Cut", StandardAction::cut},
    {"Paste", StandardAction::paste},
    {"SelectAll", StandardAction::select_all},
    {"Undo", StandardAction::undo},
    {"Redo", StandardAction::redo},
    {"Minimize", StandardAction::minimize},
    {"Maximize", StandardAction::maximize},
    {"Fullscreen", StandardAction::fullscreen},
    {"Hide", StandardAction::hide},
    {"HideOthers", StandardAction::hide_others},
    {"ShowAll", StandardAction::show_all},
    {"CloseWindow", StandardAction::close_window},
    {"Quit", StandardAction::quit},
    {"About", StandardAction::about},
    {"Services", StandardAction::services},
}};

// The native names and the freedesktop names of the same meaning.
constexpr std::array<std::pair<std::string_view, std::string_view>, 56> kIconNames{{
    {"Add", "list-add"},
    {"Advanced", "preferences-other"},
    {"Bluetooth", "bluetooth"},
    {"Bookmarks", "user-bookmarks"},
    {"Caution", "dialog-warning"},
    {"ColorPanel", "preferences-color"},
    {"ColumnView", "view-column"},
    {"Computer", "computer"},
    {"EnterFullScreen", "view-fullscreen"},
    {"Everyone", "system-users"},
    {"ExitFullScreen", "view-restore"},
    {"FlowView", "view-paged"},
    {"Folder", "folder"},
    {"FolderBurnable", "media-optical"},
    {"FolderSmart", "folder-saved-search"},
    {"FollowLinkFreestanding", "go-jump"},
    {"FontPanel", "preferences-desktop-font"},
    {"GoLeft", "go-previous"},
    {"GoRight", "go-next"},
    {"Home", "user-home"},
    {"IChatTheater", "video-display"},
    {"IconView", "view-grid"},
    {"Info", "dialog-information"},
    {"InvalidDataFreestanding", "dialog-error"},
    {"LeftFacingTriangle", "pan-start"},
    {"ListView", "view-list"},
    {"LockLocked", "changes-prevent"},
    {"LockUnlocked", "changes-allow"},
    {"MenuMixedState", "list-remove"},
    {"MenuOnState", "object-select"},
    {"MobileMe", "network-server"},
    {"MultipleDocuments", "edit-copy"},
    {"Network", "network-workgroup"},
    {"Path", "folder-open"},
    {"PreferencesGeneral", "preferences-system"},
    {"QuickLook", "document-print-preview"},
    {"RefreshFreestanding", "view-refresh"},
    {"Refresh", "view-refresh"},
    {"Remove", "list-remove"},
    {"RevealFreestanding", "edit-find"},
    {"RightFacingTriangle", "pan-end"},
    {"Share", "emblem-shared"},
    {"Slideshow", "x-office-presentation"},
    {"SmartBadge", "emblem-default"},
    {"StatusAvailable", "user-available"},
    {"StatusNone", "user-offline"},
    {"StatusPartiallyAvailable", "user-away"},
    {"StatusUnavailable", "user-busy"},
    {"StopProgressFreestanding", "process-stop"},
    {"StopProgress", "process-stop"},
    {"TrashEmpty", "user-trash"},
    {"TrashFull", "user-trash-full"},
    {"User", "avatar-default"},
    {"UserAccounts", "system-users"},
    {"UserGroup", "system-users"},
    {"UserGuest", "avatar-default"},
}};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

Accelerator ctrl(std::string key, bool shift = false, bool alt = false) {
    return Accelerator{
        .shift = shift, .ctrl = true, .alt = alt, .super = false, .key = std::move(key)};
}

// Key names, compared upper-cased, and the shell's name for each.
std::optional<std::string> key_name(std::string_view text) {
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
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int number = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return std::nullopt;
            number = number * 10 + (name[i] - '0');
        }
        if (name[1] == '0' || number < 1 || number > 24) return std::nullopt;
        return name;
    }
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

std::optional<std::string> optional_string(const Json& object, std::string_view key, bool& ok) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<bool> optional_bool(const Json& object, std::string_view key, bool& ok) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_boolean()) {
        ok = false;
        return std::nullopt;
    }
    return found->get<bool>();
}

bool has(const Json& object, std::string_view key) { return object.contains(key); }

// The About metadata; nothing when its shape is wrong.
std::optional<platform::AboutInfo> decode_about(const Json& value, const ResourceTable& table) {
    platform::AboutInfo about;
    if (value.is_null()) return about;
    if (!value.is_object()) return std::nullopt;
    bool ok = true;
    about.name = optional_string(value, "name", ok);
    about.version = optional_string(value, "version", ok);
    about.short_version = optional_string(value, "shortVersion", ok);
    about.comments = optional_string(value, "comments", ok);
    about.copyright = optional_string(value, "copyright", ok);
    about.license = optional_string(value, "license", ok);
    about.website = optional_string(value, "website", ok);
    about.website_label = optional_string(value, "websiteLabel", ok);
    about.credits = optional_string(value, "credits", ok);
    if (auto authors = value.find("authors"); authors != value.end() && !authors->is_null()) {
        if (!authors->is_array()) return std::nullopt;
        for (const auto& author : *authors) {
            if (!author.is_string()) return std::nullopt;
            about.authors.push_back(author.get<std::string>());
        }
    }
    if (auto icon = value.find("icon"); icon != value.end() && !icon->is_null()) {
        auto decoded = decode_icon(*icon, table);
        if (!decoded || !decoded->icon_name.empty()) return std::nullopt;
        about.icon_rgba = std::move(decoded->rgba);
        about.icon_width = decoded->width;
        about.icon_height = decoded->height;
    }
    if (!ok) return std::nullopt;
    return about;
}

struct Standard {
    StandardAction action;
    platform::AboutInfo about;
};

// "Copy", ..., or {"About": metadata}.
std::optional<Standard> decode_standard(const Json& value, const ResourceTable& table) {
    if (value.is_string()) {
        const auto& name = value.get_ref<const std::string&>();
        for (const auto& [text, action] : kStandardNames) {
            if (name == text) return Standard{action, {}};
        }
        return std::nullopt;
    }
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        auto about = decode_about(value.at("About"), table);
        if (!about) return std::nullopt;
        return Standard{StandardAction::about, std::move(*about)};
    }
    return std::nullopt;
}

Result<std::shared_ptr<MenuItem>> added(const Builder& builder, std::shared_ptr<MenuItem> item) {
    auto rid = ensure_in_table(builder.table, item);
    if (!rid) return std::move(rid).error();
    return item;
}

// The members every non-container item shares. `text_required` is false for
// the creating options of `new`.
Result<void> read_common(const Json& object, MenuItem& item, bool text_required, bool& ok) {
    auto text = object.find("text");
    if (text != object.end() && text->is_string()) {
        item.text = text->get<std::string>();
    } else if (text_required || (text != object.end() && !text->is_null())) {
        ok = false;
    }
    if (auto id = optional_string(object, "id", ok)) item.id = std::move(*id);
    if (auto enabled = optional_bool(object, "enabled", ok)) item.enabled = *enabled;
    return {};
}

Result<void> read_accelerator(const Json& object, MenuItem& item, bool& ok) {
    if (auto text = optional_string(object, "accelerator", ok)) {
        auto accelerator = parse_accelerator(*text);
        if (!accelerator) return std::move(accelerator).error();
        item.accelerator = std::move(*accelerator);
    }
    return {};
}

std::optional<bridge::ChannelId> read_handler(const Json& object, bool& ok) {
    auto found = object.find("handler");
    if (found == object.end() || found->is_null()) return std::nullopt;
    auto id = bridge::args::decode<bridge::ChannelId>(*found);
    if (!id) {
        ok = false;
        return std::nullopt;
    }
    return *id;
}

Result<std::vector<std::shared_ptr<MenuItem>>> build_items(const Json& value,
                                                           const Builder& builder) {
    std::vector<std::shared_ptr<MenuItem>> items;
    for (const auto& element : value) {
        auto item = build_item(element, builder);
        if (!item) return std::move(item).error();
        items.push_back(std::move(item).value());
    }
    return items;
}

// Builds an object of `kind` from `object`; `payload` says whether it is an
// item payload (texts required) or the creating options of `new`.
Result<std::shared_ptr<MenuItem>> build(Kind kind, const Json& object, const Builder& builder,
                                        bool payload) {
    if (!object.is_object()) return make_error(std::string(kNoPayloadVariant));
    auto item = std::make_shared<MenuItem>();
    item->kind = kind;
    bool ok = true;
    std::optional<bridge::ChannelId> handler;
    std::vector<std::shared_ptr<MenuItem>> children;
    switch (kind) {
        case Kind::menu:
        case Kind::submenu: {
            if (kind == Kind::submenu) {
                if (auto r = read_common(object, *item, payload, ok); !r)
                    return std::move(r).error();
                if (auto icon = object.find("icon"); icon != object.end() && !icon->is_null()) {
                    auto decoded = decode_icon(*icon, builder.table);
                    if (!decoded) return make_error(std::string(kNoPayloadVariant));
                    item->icon = std::move(*decoded);
                }
            } else if (auto id = optional_string(object, "id", ok)) {
                item->id = std::move(*id);
            }
            auto items = object.find("items");
            if (items == object.end() || items->is_null()) {
                if (payload) ok = false;
            } else if (!items->is_array()) {
                ok = false;
            } else if (ok) {
                auto built = build_items(*items, builder);
                if (!built) return std::move(built).error();
                children = std::move(built).value();
            }
            break;
        }
        case Kind::predefined: {
            auto name = object.find("item");
            if (name == object.end()) return make_error(std::string(kNoPayloadVariant));
            auto standard = decode_standard(*name, builder.table);
            if (!standard) return make_error(std::string(kNoPayloadVariant));
            auto made = make_predefined(standard->action, builder.app_name);
            made->about = std::move(standard->about);
            if (auto text = optional_string(object, "text", ok)) made->text = std::move(*text);
            if (!ok) return make_error(std::string(kNoPayloadVariant));
            return added(builder, std::move(made));
        }
        case Kind::check:
        case Kind::icon:
        case Kind::menu_item: {
            if (auto r = read_common(object, *item, payload, ok); !r) return std::move(r).error();
            handler = read_handler(object, ok);
            if (kind == Kind::check) {
                auto checked = object.find("checked");
                if (checked != object.end() && checked->is_boolean()) {
                    item->checked = checked->get<bool>();
                } else if (payload || (checked != object.end() && !checked->is_null())) {
                    ok = false;
                }
            }
            if (kind == Kind::icon) {
                if (auto icon = object.find("icon"); icon != object.end() && !icon->is_null()) {
                    auto decoded = decode_icon(*icon, builder.table);
                    if (!decoded) return make_error(std::string(kNoPayloadVariant));
                    item->icon = std::move(*decoded);
                }
            }
            if (!ok) return make_error(std::string(kNoPayloadVariant));
            if (auto r = read_accelerator(object, *item, ok); !r) return std::move(r).error();
            break;
        }
    }
    if (!ok) return make_error(std::string(kNoPayloadVariant));
    if (item->id.empty()) item->id = next_menu_id();
    item->items = std::move(children);
    if (handler && builder.register_handler) builder.register_handler(item->id, *handler);
    return added(builder, std::move(item));
}

}  // namespace

std::string_view kind_name(Kind kind) {
    for (const auto& [k, name] : kKinds) {
        if (k == kind) return name;
    }
    return "MenuItem";
}

std::optional<Kind> kind_from_name(std::string_view name) {
    for (const auto& [k, text] : kKinds) {
        if (text == name) return k;
    }
    return std::nullopt;
}

bool is_container(Kind kind) { return kind == Kind::menu || kind == Kind::submenu; }

std::string next_menu_id() {
    static std::atomic<std::uint64_t> counter{0};
    return "menu-" + std::to_string(++counter);
}

// Both walks visit each object once, however many places share it, and keep
// their own stack: a menu that holds a submenu a thousand times, each holding
// another a thousand times, is as quick to search as its objects are few.
bool contains(const MenuItem& root, const MenuItem* node) {
    if (&root == node) return true;
    std::unordered_set<const MenuItem*> seen{&root};
    std::vector<const MenuItem*> pending{&root};
    while (!pending.empty()) {
        const MenuItem* next = pending.back();
        pending.pop_back();
        for (const auto& item : next->items) {
            if (item.get() == node) return true;
            if (seen.insert(item.get()).second) pending.push_back(item.get());
        }
    }
    return false;
}

std::shared_ptr<MenuItem> find_by_id(const MenuItem& root, std::string_view id) {
    // Depth first, each item before what it holds. A shared object already
    // searched held no match, or the search would have ended there.
    std::unordered_set<const MenuItem*> searched{&root};
    std::vector<std::pair<const MenuItem*, std::size_t>> path{{&root, 0}};
    while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next == node->items.size()) {
            path.pop_back();
            continue;
        }
        const std::shared_ptr<MenuItem>& item = node->items[next++];
        if (item->id == id) return item;
        if (searched.insert(item.get()).second) path.emplace_back(item.get(), 0);
    }
    return nullptr;
}

namespace {

platform::MenuEntry entry_of(const MenuItem& item) {
    platform::MenuEntry entry;
    entry.id = item.id;
    entry.text = item.text;
    entry.enabled = item.enabled;
    entry.checked = item.checked;
    entry.accelerator = item.accelerator;
    entry.icon = item.icon;
    entry.action = item.action;
    entry.about = item.about;
    switch (item.kind) {
        case Kind::menu:
        case Kind::submenu:
            entry.kind = platform::MenuEntry::Kind::submenu;
            for (const auto& child : item.items) entry.items.push_back(entry_of(*child));
            break;
        case Kind::menu_item:
            entry.kind = platform::MenuEntry::Kind::normal;
            break;
        case Kind::check:
            entry.kind = platform::MenuEntry::Kind::check;
            break;
        case Kind::icon:
            entry.kind = platform::MenuEntry::Kind::icon;
            break;
        case Kind::predefined:
            entry.kind = platform::MenuEntry::Kind::standard;
            break;
    }
    return entry;
}

}  // namespace

platform::MenuTree snapshot(const MenuItem& menu) {
    platform::MenuTree tree;
    tree.id = menu.id;
    for (const auto& item : menu.items) tree.items.push_back(entry_of(*item));
    return tree;
}

std::shared_ptr<MenuItem> make_predefined(StandardAction action, std::string_view app_name) {
    auto item = std::make_shared<MenuItem>();
    item->kind = Kind::predefined;
    item->id = next_menu_id();
    item->action = action;
    const std::string name(app_name);
    switch (action) {
        case StandardAction::separator:
            break;
        case StandardAction::about:
            item->text = trim("About " + name);
            break;
        case StandardAction::services:
            item->text = "Services";
            break;
        case StandardAction::hide:
            item->text = trim("Hide " + name);
            item->accelerator = ctrl("H");
            break;
        case StandardAction::hide_others:
            item->text = "Hide Others";
            item->accelerator = ctrl("H", false, true);
            break;
        case StandardAction::show_all:
            item->text = "Show All";
            break;
        case StandardAction::quit:
            item->text = trim("Quit " + name);
            item->accelerator = ctrl("Q");
            break;
        case StandardAction::close_window:
            item->text = "C&lose Window";
            item->accelerator = ctrl("W");
            break;
        case StandardAction::undo:
            item->text = "Undo";
            item->accelerator = ctrl("Z");
            break;
        case StandardAction::redo:
            item->text = "Redo";
            item->accelerator = ctrl("Z", true);
            break;
        case StandardAction::cut:
            item->text = "Cu&t";
            item->accelerator = ctrl("X");
            break;
        case StandardAction::copy:
            item->text = "&Copy";
            item->accelerator = ctrl("C");
            break;
        case StandardAction::paste:
            item->text = "&Paste";
            item->accelerator = ctrl("V");
            break;
        case StandardAction::select_all:
            item->text = "Select &All";
            item->accelerator = ctrl("A");
            break;
        case StandardAction::fullscreen:
            // Control and Command both land on Ctrl here, and Ctrl+F is the
            // page's find: the desktop's own full-screen key instead.
            item->text = "Toggle Full Screen";
            item->accelerator = Accelerator{.key = "F11"};
            break;
        case StandardAction::minimize:
            item->text = "&Minimize";
            item->accelerator = ctrl("M");
            break;
        case StandardAction::maximize:
            item->text = "Zoom";
            break;
    }
    return item;
}

std::shared_ptr<MenuItem> make_default_menu(std::string_view product_name, std::string_view version,
                                            std::string_view app_name) {
    auto submenu = [](std::string text, std::vector<std::shared_ptr<MenuItem>> items,
                      std::string id = next_menu_id()) {
        auto item = std::make_shared<MenuItem>();
        item->kind = Kind::submenu;
        item->id = std::move(id);
        item->text = std::move(text);
        item->items = std::move(items);
        return item;
    };
    auto standard = [app_name](StandardAction action) { return make_predefined(action, app_name); };
    auto about = standard(StandardAction::about);
    about->about.name = std::string(product_name);
    about->about.version = std::string(version);

    auto menu = std::make_shared<MenuItem>();
    menu->kind = Kind::menu;
    menu->id = next_menu_id();
    menu->items = {
        submenu(std::string(product_name),
                {about, standard(StandardAction::separator), standard(StandardAction::services),
                 standard(StandardAction::separator), standard(StandardAction::hide),
                 standard(StandardAction::hide_others), standard(StandardAction::separator),
                 standard(StandardAction::quit)}),
        submenu("File", {standard(StandardAction::close_window)}),
        submenu("Edit", {standard(StandardAction::undo), standard(StandardAction::redo),
                         standard(StandardAction::separator), standard(StandardAction::cut),
                         standard(StandardAction::copy), standard(StandardAction::paste),
                         standard(StandardAction::select_all)}),
        submenu("View", {standard(StandardAction::fullscreen)}),
        submenu("Window",
                {standard(StandardAction::minimize), standard(StandardAction::maximize),
                 standard(StandardAction::separator), standard(StandardAction::close_window)},
                std::string(brand::kWindowMenuId)),
        submenu("Help", {}, std::string(brand::kHelpMenuId)),
    };
    return menu;
}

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

std::optional<std::string_view> freedesktop_icon_name(std::string_view native_name) {
    for (const auto& [native, freedesktop] : kIconNames) {
        if (native == native_name) return freedesktop;
    }
    return std::nullopt;
}

Result<ResourceId> ensure_in_table(ResourceTable& table, const std::shared_ptr<MenuItem>& item) {
    if (item->rid && table.get(*item->rid) == item) return *item->rid;
    auto rid = table.add(item);
    if (!rid) return std::move(rid).error();
    item->rid = *rid;
    return *rid;
}

Result<Json> reference(ResourceTable& table, const std::shared_ptr<MenuItem>& item,
                       ReferenceForm form) {
    auto rid = ensure_in_table(table, item);
    if (!rid) return std::move(rid).error();
    Json out = Json::array({*rid, item->id});
    if (form == ReferenceForm::item) out.push_back(std::string(kind_name(item->kind)));
    return out;
}

Result<platform::MenuIcon> decode_icon(const Json& value, const ResourceTable& table) {
    platform::MenuIcon icon;
    if (value.is_string()) {
        auto name = freedesktop_icon_name(value.get_ref<const std::string&>());
        if (!name) return make_error(std::string(kNoIconVariant));
        icon.icon_name = std::string(*name);
        return icon;
    }
    if (value.is_number_unsigned() || value.is_number_integer()) {
        auto rid = bridge::args::decode<ResourceId>(value);
        if (!rid) return make_error(std::string(kNoIconVariant));
        auto pixels = image::rgba(table, *rid);
        if (!pixels) return std::move(pixels).error();
        auto size = image::size(table, *rid);
        if (!size) return std::move(size).error();
        icon.rgba = std::move(*pixels);
        icon.width = size->width;
        icon.height = size->height;
        return icon;
    }
    if (value.is_object()) {
        auto rgba = value.find("rgba");
        auto width = value.find("width");
        auto height = value.find("height");
        if (rgba == value.end() || width == value.end() || height == value.end()) {
            return make_error(std::string(kNoIconVariant));
        }
        auto pixels = bridge::args::decode<std::vector<std::uint8_t>>(*rgba);
        auto w = bridge::args::decode<std::uint32_t>(*width);
        auto h = bridge::args::decode<std::uint32_t>(*height);
        if (!pixels || !w || !h) return make_error(std::string(kNoIconVariant));
        if (pixels->size() != std::uint64_t{*w} * *h * 4)
            return make_error(std::string(kNoIconVariant));
        icon.rgba = std::move(*pixels);
        icon.width = *w;
        icon.height = *h;
        return icon;
    }
    return make_error(std::string(kNoIconVariant));
}

Result<std::shared_ptr<MenuItem>> build_item(const Json& value, const Builder& builder) {
    if (value.is_array()) {
        // [rid, kind]: an object the page has already.
        if (value.size() != 2) return make_error(std::string(kNoPayloadVariant));
        auto rid = bridge::args::decode<ResourceId>(value[0]);
        if (!rid || !value[1].is_string()) return make_error(std::string(kNoPayloadVariant));
        auto kind = kind_from_name(value[1].get_ref<const std::string&>());
        if (!kind) return make_error(std::string(kNoPayloadVariant));
        if (*kind == Kind::menu) {
            return make_error(std::string(kUnexpectedKind), ErrorKind::refused_object);
        }
        auto item = builder.table.get_as<MenuItem>(*rid);
        if (!item || item->kind != *kind)
            return make_error(resources::invalid_id_text(*rid), ErrorKind::invalid_resource);
        return item;
    }
    if (!value.is_object()) return make_error(std::string(kNoPayloadVariant));
    if (has(value, "items")) return build(Kind::submenu, value, builder, true);
    if (has(value, "item")) return build(Kind::predefined, value, builder, true);
    if (has(value, "checked")) return build(Kind::check, value, builder, true);
    if (has(value, "icon")) return build(Kind::icon, value, builder, true);
    return build(Kind::menu_item, value, builder, true);
}

Result<std::shared_ptr<MenuItem>> build_from_options(Kind kind, const Json& options,
                                                     const Builder& builder) {
    static const Json kEmpty = Json::object();
    const Json& object = options.is_null() ? kEmpty : options;
    if (kind == Kind::predefined && !object.contains("item")) {
        return make_error("missing field `item`");
    }
    return build(kind, object, builder, false);
}

Result<void> insert_items(MenuItem& container, std::size_t position,
                          std::vector<std::shared_ptr<MenuItem>> items) {
    for (const auto& item : items) {
        if (contains(*item, &container))
            return make_error("a menu cannot hold itself", ErrorKind::refused_object);
    }
    position = std::min(position, container.items.size());
    container.items.insert(container.items.begin() + static_cast<std::ptrdiff_t>(position),
                           std::make_move_iterator(items.begin()),
                           std::make_move_iterator(items.end()));
    return {};
}

}  // namespace vireo::model::menu
