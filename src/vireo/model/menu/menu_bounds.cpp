#include "vireo/model/menu/menu_bounds.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vireo/model/menu/menu_model.hpp"

namespace vireo::model::menu {
namespace {

constexpr std::size_t kEntriesPastLimit = kMaxMenuEntries + 1;
constexpr std::size_t kDepthPastLimit = kMaxMenuDepth + 1;

std::size_t saturated(std::size_t a, std::size_t b, std::size_t cap) {
    return std::min(cap, a >= cap || b >= cap ? cap : a + b);
}

}  // namespace

Expansion measure(const MenuItem& menu) {
    // Post-order over the objects, with the measure of each kept: a shared
    // object is measured once and its measure reused at every other place.
    // The walk keeps its own stack, so a long chain of nested objects cannot
    // exhaust the thread's.
    struct Visit {
        const MenuItem* node;
        std::size_t next = 0;
        Expansion sum;
    };
    std::unordered_map<const MenuItem*, Expansion> measured;
    // An object whose measure is being taken; meeting one again would mean a
    // menu that holds itself, which the model refuses to build. It is counted
    // as past every limit rather than walked for ever.
    constexpr Expansion kUnbounded{kEntriesPastLimit, kDepthPastLimit};
    std::vector<Visit> stack{{&menu, 0, {}}};
    measured.emplace(&menu, kUnbounded);
    Expansion result;
    while (!stack.empty()) {
        Visit& visit = stack.back();
        if (visit.next < visit.node->items.size()) {
            const MenuItem* child = visit.node->items[visit.next].get();
            if (auto found = measured.find(child); found != measured.end()) {
                ++visit.next;
                visit.sum.entries =
                    saturated(visit.sum.entries, 1 + found->second.entries, kEntriesPastLimit);
                visit.sum.depth = std::max(visit.sum.depth, found->second.depth);
            } else {
                measured.emplace(child, kUnbounded);
                stack.push_back({child, 0, {}});
            }
            continue;
        }
        Expansion done = visit.sum;
        if (!visit.node->items.empty()) done.depth = std::min(done.depth + 1, kDepthPastLimit);
        measured[visit.node] = done;
        stack.pop_back();
        if (stack.empty()) result = done;
    }
    return result;
}

std::string too_many_entries_text() {
    return "menu too large: it would show more than " + std::to_string(kMaxMenuEntries) +
           " entries with its submenus expanded";
}

std::string too_deep_text() {
    return "menu too deep: it would nest more than " + std::to_string(kMaxMenuDepth) +
           " levels of submenus";
}

Result<void> check_expansion(const MenuItem& menu) {
    const Expansion expansion = measure(menu);
    if (expansion.entries > kMaxMenuEntries)
        return make_error(too_many_entries_text(), ErrorKind::refused_object);
    if (expansion.depth > kMaxMenuDepth)
        return make_error(too_deep_text(), ErrorKind::refused_object);
    return {};
}

}  // namespace vireo::model::menu
