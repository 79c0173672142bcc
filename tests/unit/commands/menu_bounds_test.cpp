// How large a menu is once drawn, measured from the objects: shared
// submenus count at every place they are shown, and the walks over a menu
// visit each object once, however often it is shared.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vireo/model/menu/menu_bounds.hpp"
#include "vireo/model/menu/menu_model.hpp"

namespace vireo::model::menu {
namespace {

using MenuPtr = std::shared_ptr<MenuItem>;

MenuPtr leaf(std::string id) {
    auto item = std::make_shared<MenuItem>();
    item->kind = Kind::menu_item;
    item->id = std::move(id);
    return item;
}

// A submenu holding `count` places of `child` (fresh items when null).
MenuPtr holding(int count, const MenuPtr& child = nullptr, std::string id = "sub") {
    auto menu = std::make_shared<MenuItem>();
    menu->kind = Kind::submenu;
    menu->id = std::move(id);
    for (int i = 0; i < count; ++i)
        menu->items.push_back(child ? child : leaf("item" + std::to_string(i)));
    return menu;
}

// Submenus nested `levels` deep around one item.
MenuPtr chain(std::size_t levels) {
    MenuPtr inner = holding(1);
    for (std::size_t i = 1; i < levels; ++i) inner = holding(1, inner);
    return inner;
}

std::string verdict(const MenuItem& menu) {
    auto fits = check_expansion(menu);
    return fits ? "fits" : fits.error().message;
}

TEST(MenuBounds, SharedSubmenusCountAtEveryPlace) {
    const MenuPtr nine = holding(9);
    const MenuPtr thousand = holding(1000);
    const MenuPtr limit = holding(1000, nine);  // 1,000 × (1 + 9)
    struct Case {
        const char* shape;
        MenuPtr menu;
        std::size_t entries, depth;
        std::string verdict;
    };
    const std::string too_many = too_many_entries_text();
    const std::string too_deep = too_deep_text();
    const Case cases[] = {
        {"empty", holding(0), 0, 0, "fits"},
        {"nine items", nine, 9, 1, "fits"},
        {"the same submenu twice", holding(2, thousand), 2002, 2, "fits"},
        {"at the entry limit", limit, kMaxMenuEntries, 2, "fits"},
        {"one past it",
         [&] {
             auto menu = holding(1000, nine);
             menu->items.push_back(leaf("more"));
             return menu;
         }(),
         kMaxMenuEntries + 1, 2, too_many},
        // A million entries, and 10^12 one level up: counts stop past the
        // limit, and each object is measured once.
        {"a thousand submenus of a thousand", holding(1000, thousand), kMaxMenuEntries + 1, 2,
         too_many},
        {"four levels of a thousand", holding(1000, holding(1000, holding(1000, thousand))),
         kMaxMenuEntries + 1, 4, too_many},
        {"at the depth limit", chain(kMaxMenuDepth), kMaxMenuDepth, kMaxMenuDepth, "fits"},
        {"one level deeper", chain(kMaxMenuDepth + 1), kMaxMenuDepth + 1, kMaxMenuDepth + 1,
         too_deep},
    };
    for (const Case& c : cases) {
        const Expansion measured = measure(*c.menu);
        EXPECT_EQ(measured.entries, c.entries) << c.shape;
        EXPECT_EQ(measured.depth, c.depth) << c.shape;
        EXPECT_EQ(verdict(*c.menu), c.verdict) << c.shape;
    }
}

// A chain far deeper than any stack of recursive calls could follow: it is
// measured, searched and, at the end of the test, destroyed.
TEST(MenuBounds, AVeryLongChainIsMeasuredSearchedAndDestroyedWithoutRecursion) {
    const MenuPtr deep = chain(300'000);
    const Expansion measured = measure(*deep);
    EXPECT_EQ(measured.depth, kMaxMenuDepth + 1);
    EXPECT_EQ(measured.entries, kMaxMenuEntries + 1);
    EXPECT_EQ(verdict(*deep), too_many_entries_text());
    EXPECT_EQ(find_by_id(*deep, "item0")->id, "item0");
    EXPECT_FALSE(contains(*deep, leaf("other").get()));
}

// What a destroyed object held and shared with another stays whole there.
TEST(MenuBounds, DestroyingAMenuLeavesWhatItSharedWhole) {
    const MenuPtr shared = chain(1000);
    auto outer = holding(2, shared, "outer");
    outer.reset();
    EXPECT_EQ(measure(*shared).depth, kMaxMenuDepth + 1);
    EXPECT_EQ(find_by_id(*shared, "item0")->id, "item0");
}

// 10^12 places, 4,001 objects: the search and the self-containment check
// cost what the objects cost, found or not.
TEST(MenuBounds, SearchesVisitASharedSubmenuOnce) {
    const MenuPtr bottom = holding(1000, nullptr, "bottom");
    const MenuPtr top = holding(1000, holding(1000, holding(1000, bottom, "c"), "b"), "a");
    EXPECT_EQ(find_by_id(*top, "item999"), bottom->items.back());
    EXPECT_EQ(find_by_id(*top, "bottom"), bottom);
    EXPECT_EQ(find_by_id(*top, "nowhere"), nullptr);
    EXPECT_TRUE(contains(*top, bottom->items.front().get()));
    EXPECT_FALSE(contains(*top, leaf("elsewhere").get()));
    // Putting the top into the bottom would make a menu hold itself.
    EXPECT_FALSE(insert_items(*bottom, 0, {top}));
    EXPECT_EQ(bottom->items.size(), 1000u);
}

}  // namespace
}  // namespace vireo::model::menu
