#include "vireo/model/menu/menu_model.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vireo::model::menu {

namespace {

constexpr std::array<std::pair<Kind, std::string_view>, 6> kKinds{{
    {Kind::menu, "Menu"},
    {Kind::menu_item, "MenuItem"},
    {Kind::predefined, "Predefined"},
    {Kind::submenu, "Submenu"},
    {Kind::check, "Check"},
    {Kind::icon, "Icon"},
}};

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
MenuItem::~MenuItem() {
    std::vector<std::shared_ptr<MenuItem>> pending = std::move(items);
    while (!pending.empty()) {
        std::shared_ptr<MenuItem> next = std::move(pending.back());
        pending.pop_back();
        // Held elsewhere too: its last owner lets go of what it holds.
        if (!next || next.use_count() > 1) continue;
        for (auto& item : next->items) pending.push_back(std::move(item));
        next->items.clear();
    }
}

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
