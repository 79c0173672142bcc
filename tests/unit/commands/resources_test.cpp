// Resource tables: ids, typed lookups, owners going away, the lock, and the
// lookup order of `close`.

#include "vireo/model/resource_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace vireo::model::resources {
namespace {

// Counts live instances, and runs an action when destroyed.
struct Probe : Resource {
    // The counter is borrowed, so it must outlive the object. That is why the tests declare `live`
    // before the table or registry that holds the probes: locals are destroyed in reverse order.
    explicit Probe(std::atomic<int>* live, std::function<void()> on_destroy = {})
        : live_(live), on_destroy_(std::move(on_destroy)) {
        ++*live_;
    }
    ~Probe() override {
        // The count drops before the action runs, so an action that reads it already sees this
        // object as gone.
        --*live_;
        // The action is optional, and calling an empty `std::function` would throw, here out of a
        // destructor.
        if (on_destroy_) on_destroy_();
    }
    std::atomic<int>* live_;
    std::function<void()> on_destroy_;
};

// A second resource type, which makes a typed lookup miss possible. It also serves as a filler
// where nobody counts instances.
struct Other : Resource {};

// Ids must stay unique even when the table has become empty in between, so a page holding an old
// id cannot reach a newer object with it. The first id is also checked not to be 0.
TEST(ResourceTable, IdsAreNeverHandedOutTwice) {
    std::atomic<int> live = 0;
    ResourceTable table;
    auto first = table.add(std::make_shared<Probe>(&live));
    auto second = table.add(std::make_shared<Probe>(&live));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_NE(*first, 0u);

    // The pointer returned by `take` is a temporary that dies within this statement. With no other
    // owner left, the probe is destroyed at once, which the count of 0 below relies on.
    ASSERT_TRUE(table.take(*first));
    ASSERT_TRUE(table.take(*second));
    EXPECT_EQ(live, 0);
    EXPECT_EQ(table.size(), 0u);
    auto third = table.add(std::make_shared<Probe>(&live));
    ASSERT_TRUE(third);
    EXPECT_NE(*third, *first);
    EXPECT_NE(*third, *second);
}

TEST(ResourceTable, ItFailsRatherThanReuseAnIdOnceTheyAreUsedUp) {
    // Starting the counter at 0xFFFFFFFE leaves exactly two ids, that one and 0xFFFFFFFF, so
    // exhaustion is reached without four billion insertions.
    auto ids = std::make_shared<ResourceIds>(0xFFFFFFFEull);
    ResourceTable table(ids);
    auto second_last = table.add(std::make_shared<Other>());
    auto last = table.add(std::make_shared<Other>());
    ASSERT_TRUE(second_last && last);
    EXPECT_EQ(*second_last, 0xFFFFFFFEu);
    EXPECT_EQ(*last, 0xFFFFFFFFu);
    // Repeating the attempt shows that a refusal does not move the counter on: a wrap to 0 would
    // let a later attempt succeed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto refused = table.add(std::make_shared<Other>());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "no resource id is left to hand out");
    }
    // Removing entries frees no id for reuse.
    table.take(*last);
    EXPECT_FALSE(table.add(std::make_shared<Other>()));
    // Two objects went in and one was taken out. The refused ones must not have been stored.
    EXPECT_EQ(table.size(), 1u);
}

// An id that exists but names an object of another type gives null from `get_as`, just as an
// unknown id gives null from `get` and `take`. The caller sees a miss and never a wrongly cast
// object.
TEST(ResourceTable, LookupsAreTyped) {
    std::atomic<int> live = 0;
    ResourceTable table;
    auto probe = table.add(std::make_shared<Probe>(&live));
    auto other = table.add(std::make_shared<Other>());
    ASSERT_TRUE(probe && other);
    EXPECT_NE(table.get_as<Probe>(*probe), nullptr);
    EXPECT_EQ(table.get_as<Probe>(*other), nullptr);
    EXPECT_NE(table.get_as<Other>(*other), nullptr);
    EXPECT_EQ(table.get(12345), nullptr);
    EXPECT_EQ(table.take(12345), nullptr);
    // A lookup does not remove.
    EXPECT_NE(table.get(*probe), nullptr);
    EXPECT_EQ(table.size(), 2u);
}

// Objects go outside the lock: a destructor that uses the same table does
// not deadlock.
TEST(ResourceTable, ObjectsAreDestroyedOutsideTheLock) {
    std::atomic<int> live = 0;
    auto table = std::make_shared<ResourceTable>();
    // A value the table cannot report here, so that 0 afterwards proves the destructor's action
    // did run.
    std::size_t seen_size = 99;
    auto id = table->add(std::make_shared<Probe>(&live, [&] { seen_size = table->size(); }));
    ASSERT_TRUE(id);
    // The entry leaves the table first and the object dies on `reset`, so its destructor calls
    // `size` on the same table and must see 0.
    table->take(*id).reset();
    EXPECT_EQ(seen_size, 0u);

    ASSERT_TRUE(table->add(std::make_shared<Probe>(&live, [&] { seen_size = table->size(); })));
    // Closing destroys the object itself, with no pointer handed out. Seeing 0 again means the
    // entries were removed before the destructors ran and that the lock was free by then.
    table->close();
    EXPECT_EQ(seen_size, 0u);
    EXPECT_EQ(live, 0);
}

// Both tables draw from one `ResourceIds`, so ids have to be distinct across tables as well as
// within one, under four threads that insert and remove at the same time.
TEST(ResourceTable, ConcurrentInsertionsGetDistinctIds) {
    auto ids = std::make_shared<ResourceIds>();
    ResourceTable a(ids), b(ids);
    constexpr int kPerThread = 2000;
    // One vector for each thread, so the threads need no lock of their own to record ids. They are
    // read only after the joins.
    std::vector<ResourceId> got[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 use `a`, threads 1 and 3 use `b`. Each table is contended, and so is
            // the shared counter.
            ResourceTable& table = t % 2 == 0 ? a : b;
            for (int i = 0; i < kPerThread; ++i) {
                auto id = table.add(std::make_shared<Other>());
                if (id) got[t].push_back(*id);
                // The id is recorded before its object is taken out, so an id handed out again
                // after a removal would show up as a duplicate in the set.
                if (i % 3 == 0 && id) table.take(*id);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<ResourceId> all;
    for (const auto& ids_of_thread : got) {
        // A refused insertion records nothing, so a short vector reveals it. Without this check, a
        // smaller set could mean either a refusal or a duplicate.
        EXPECT_EQ(ids_of_thread.size(), static_cast<std::size_t>(kPerThread));
        all.insert(ids_of_thread.begin(), ids_of_thread.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(4 * kPerThread));
    // Each thread takes out the objects at i = 0, 3, ..., 1998, which is 2000 / 3 + 1 = 667, and
    // leaves 1333, so 5332 remain in all. The `+ 1` fits only while `kPerThread` is not a multiple
    // of 3.
    EXPECT_EQ(a.size() + b.size(), static_cast<std::size_t>(4 * (kPerThread - kPerThread / 3 - 1)));
}

TEST(ResourceRegistry, AWebViewsTableIsEmptiedWhenItGoes) {
    std::atomic<int> live = 0;
    ResourceRegistry registry;
    EXPECT_EQ(registry.webview("main"), nullptr);
    auto table = registry.add_webview("main");
    ASSERT_NE(table, nullptr);
    // Adding a label that exists returns the table already there and does not replace it, so its
    // contents are kept.
    EXPECT_EQ(registry.add_webview("main"), table);
    ASSERT_TRUE(table->add(std::make_shared<Probe>(&live)));
    ASSERT_TRUE(table->add(std::make_shared<Probe>(&live)));
    auto other = registry.add_webview("other");
    ASSERT_TRUE(other->add(std::make_shared<Probe>(&live)));
    EXPECT_EQ(live, 3);

    // The test still holds `table`, so the count can fall from 3 to 1 only because removal empties
    // the table, and not because the table itself is destroyed.
    registry.remove_webview("main");
    EXPECT_EQ(live, 1);
    EXPECT_EQ(registry.webview("main"), nullptr);
    EXPECT_EQ(registry.webview("other"), other);
    // A command that still holds the table cannot park anything in it.
    auto late = table->add(std::make_shared<Probe>(&live));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the owner of this resource table is gone");
    // The refused probe was counted when it was made. It must have been dropped again, not kept by
    // the closed table.
    EXPECT_EQ(live, 1);
    // A new web view under the same label starts empty.
    EXPECT_EQ(registry.add_webview("main")->size(), 0u);
    // Removing an unknown label is allowed and does nothing.
    registry.remove_webview("never-there");

    // Windows and web views are kept apart by the registry: a web view called "main" exists at
    // this point, and the window of the same name has its own table and its own removal.
    registry.add_window("main");
    ASSERT_TRUE(registry.window("main")->add(std::make_shared<Probe>(&live)));
    registry.remove_window("main");
    EXPECT_EQ(registry.window("main"), nullptr);
    EXPECT_EQ(live, 1);
}

// A web view "capsule" that makes the calls, a window "main" and an unrelated web view "other".
// Each test fills some of the tables and then closes by id.
class Close : public ::testing::Test {
protected:
    void SetUp() override {
        webview = registry.add_webview("capsule");
        window = registry.add_window("main");
        registry.add_webview("other");
    }
    // Uses `EXPECT_TRUE` because the assert form returns without a value and cannot be used in a
    // function that returns an id. After a failure the 0 lets the test run on.
    ResourceId put(ResourceTable& table) {
        auto id = table.add(std::make_shared<Probe>(&live));
        EXPECT_TRUE(id);
        return id ? *id : 0;
    }
    // Turns the outcome into one text, "null" for success or else the error message. The call
    // always comes from "capsule"; only the window label varies, and it may be absent.
    std::string close_answer(ResourceId id, std::optional<std::string> window_label = "main") {
        auto closed = close(registry, "capsule", window_label, id);
        return closed ? "null" : closed.error().message;
    }

    // Must stay ahead of `registry`. Members are destroyed in reverse order, and probes still in
    // the registry decrement this counter as they go.
    std::atomic<int> live = 0;
    ResourceRegistry registry;
    std::shared_ptr<ResourceTable> webview, window;
};

TEST_F(Close, LooksInTheWebViewThenItsWindowThenTheApplication) {
    ResourceId in_webview = put(*webview);
    ResourceId in_window = put(*window);
    ResourceId in_app = put(registry.application());
    ResourceId in_other_webview = put(*registry.webview("other"));
    EXPECT_EQ(live, 4);

    EXPECT_EQ(close_answer(in_window), "null");
    // The size shows which table lost its object, since the answer "null" alone does not say where
    // the id was found.
    EXPECT_EQ(window->size(), 0u);
    EXPECT_EQ(close_answer(in_app), "null");
    EXPECT_EQ(registry.application().size(), 0u);
    EXPECT_EQ(close_answer(in_webview), "null");
    EXPECT_EQ(webview->size(), 0u);
    EXPECT_EQ(live, 1);

    // Another web view's table is not looked at.
    EXPECT_EQ(close_answer(in_other_webview),
              "The resource id " + std::to_string(in_other_webview) + " is invalid.");
    EXPECT_EQ(live, 1);
    // Closed ids are gone from every table.
    EXPECT_EQ(close_answer(in_webview),
              "The resource id " + std::to_string(in_webview) + " is invalid.");
    EXPECT_EQ(close_answer(4000000000u), "The resource id 4000000000 is invalid.");
}

// A missing label and a label no window has lead to the same result: the window step is skipped
// and the lookup goes on to the application. The object in the real window stays where it is.
TEST_F(Close, WithoutAWindowOnlyTheWebViewAndTheApplicationAreLookedAt) {
    ResourceId in_window = put(*window);
    ResourceId in_app = put(registry.application());
    EXPECT_EQ(close_answer(in_window, std::nullopt),
              "The resource id " + std::to_string(in_window) + " is invalid.");
    EXPECT_EQ(close_answer(in_app, std::nullopt), "null");
    EXPECT_EQ(close_answer(in_window, "gone-window"),
              "The resource id " + std::to_string(in_window) + " is invalid.");
    EXPECT_EQ(window->size(), 1u);
}

// A missing table for the calling web view is skipped like a missing window and is not an error of
// its own.
TEST_F(Close, AWebViewThatIsGoneStillReachesTheOtherTables) {
    ResourceId in_app = put(registry.application());
    registry.remove_webview("capsule");
    EXPECT_EQ(close_answer(in_app), "null");
}

// An object that claims pixels without holding them, so that the bounds can
// be reached without gigabytes.
struct Pixels : Resource {
    explicit Pixels(std::uint64_t count) : count_(count) {}
    // The table adds up what its objects report here, so the claimed number counts against the
    // bound although no memory stands behind it.
    std::uint64_t pixels() const override { return count_; }
    std::uint64_t count_;
};

// Past its bounds a table refuses (an over_limit error, with the text the
// page gets) and keeps what it has; room made by a take or a clear is usable
// again. The table of every web view has these bounds.
TEST(ResourceTable, RefusesObjectsAndPixelsPastItsBounds) {
    const TableLimits limits = kTableLimits;
    ASSERT_GT(limits.entries, 16u);
    ResourceTable table;
    std::vector<ResourceId> ids;
    // Images of 16 M pixels, the largest the image group makes.
    const std::uint64_t image = std::uint64_t{16} << 20;
    // The images are meant to fill the pixel bound exactly, which needs a bound that is a multiple
    // of 16 << 20 = 16777216. With a remainder left over, the single extra pixel below would still
    // fit.
    const std::uint64_t images = limits.pixels / image;
    for (std::uint64_t i = 0; i < images; ++i) {
        ids.push_back(table.add(std::make_shared<Pixels>(image)).value());
    }
    auto over = table.add(std::make_shared<Pixels>(1));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ErrorKind::over_limit);
    EXPECT_EQ(over.error().message, too_many_pixels_text(limits.pixels));
    // Objects without pixels still fit, up to the count.
    while (table.size() < limits.entries) ASSERT_TRUE(table.add(std::make_shared<Other>()));
    over = table.add(std::make_shared<Other>());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ErrorKind::over_limit);
    EXPECT_EQ(over.error().message, too_many_resources_text(limits.entries));
    // The refused object was not stored, and nothing was evicted to make room for it.
    EXPECT_EQ(table.size(), limits.entries);

    // A take makes room for one object and its pixels.
    ASSERT_TRUE(table.take(ids.back()));
    EXPECT_EQ(table.pixels(), limits.pixels - image);
    // The take freed one place and one image's worth of pixels, and this object uses up both. The
    // next one claims no pixels, so its refusal comes from the count alone.
    EXPECT_TRUE(table.add(std::make_shared<Pixels>(image)));
    EXPECT_FALSE(table.add(std::make_shared<Other>()));

    // A clear empties the table, which stays open.
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.pixels(), 0u);
    // One object may claim the whole bound: the limit itself is allowed, and the old total must
    // have been reset for this to fit.
    EXPECT_TRUE(table.add(std::make_shared<Pixels>(limits.pixels)));
    EXPECT_FALSE(table.get(ids.front()));
}

// Clearing differs from removal in that the table stays registered and open, so the pointer
// fetched before it keeps working. A label that does not exist is ignored.
TEST(ResourceRegistry, ClearingAWebViewDropsItsObjectsOnly) {
    std::atomic<int> live = 0;
    ResourceRegistry registry;
    auto main = registry.add_webview("main");
    auto other = registry.add_webview("other");
    const ResourceId in_main = main->add(std::make_shared<Probe>(&live)).value();
    const ResourceId in_other = other->add(std::make_shared<Probe>(&live)).value();
    const ResourceId in_app = registry.application().add(std::make_shared<Probe>(&live)).value();
    registry.clear_webview("main");
    registry.clear_webview("gone");
    EXPECT_EQ(live, 2);
    EXPECT_FALSE(main->get(in_main));
    EXPECT_TRUE(other->get(in_other));
    EXPECT_TRUE(registry.application().get(in_app));
    // The web view's table takes new objects, under new ids.
    auto again = main->add(std::make_shared<Other>());
    ASSERT_TRUE(again);
    // `in_app` was the last id handed out, by a different table. A greater one here shows that the
    // registry's tables share one rising counter, which clearing does not reset.
    EXPECT_GT(*again, in_app);
}

}  // namespace
}  // namespace vireo::model::resources
