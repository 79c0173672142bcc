/*
 * Exercises the listener table of the event bridge without real web views: a recording evaluator
 * stands in for them, keeping each script the table asks to run with its label and origin. Tests
 * register page listeners, which evaluates a listen script, or application listeners, which are
 * plain callbacks, then emit events and compare the recorded scripts, the callbacks' records and
 * the table's own deliveries. Expected scripts are built with the same script functions, so the
 * tests pin the arguments and the ids rather than the script text. Because listening also records
 * scripts, a test clears the record before it checks what an emit produced.
 */
#include "vireo/bridge/listener_table.hpp"
#include "event_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vireo/bridge/event_scripts.hpp"

namespace vireo::bridge {
namespace {

using test_support::name;

using test_support::kLocal;

// Records what the table asks to evaluate, with the origin it is bound to;
// web views listed in `gone` fail the request.
struct Pages {
    // Guards the records while several threads listen at once. The tests read the vectors without
    // it, which is sound only when no listen or emit is running.
    std::mutex mutex;
    // Label and script in evaluation order; the entry at the same index in `origins` belongs to
    // the same request, so both vectors must be cleared together when a test compares both.
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<std::string> origins;
    // The transparent comparator lets `contains` take a string_view label without building a
    // std::string.
    std::set<std::string, std::less<>> gone;

    // The returned callable holds a pointer to this object, so the Pages must outlive every use of
    // it.
    BoundScriptEvaluator evaluator() {
        return [this](std::string_view label, std::string_view origin, std::string script,
                      ScriptDelivery) -> Result<void> {
            std::lock_guard lock(mutex);
            // Checked before anything is recorded, so a failed request leaves no trace in either
            // vector.
            if (gone.contains(label)) {
                return make_error("web view " + std::string(label) + " is gone");
            }
            scripts.emplace_back(label, std::move(script));
            origins.emplace_back(origin);
            return {};
        };
    }
};

// Shortcut for listens that must succeed, since it unwraps the result; tests of a refusal call the
// table directly. It leaves one listen script in the Pages per call.
std::uint32_t listen(ListenerTable& table, Pages& pages, std::string webview, const char* event,
                     EventTarget target = EventTarget::any(), std::uint32_t handler = 9,
                     std::string_view origin = kLocal) {
    return table.listen(webview, origin, name(event), target, handler, pages.evaluator()).value();
}

using Ids = std::vector<std::uint32_t>;

TEST(ListenerTable, ListenEvaluatesTheListenScriptAndRecords) {
    ListenerTable table;
    Pages pages;
    // A table built without an argument counts from 0, hence the 0 in both the expected script and
    // the delivery below.
    auto id = table.listen("main", kLocal, name("vireo://resize"),
                           EventTarget::webview_window("main"), 77, pages.evaluator());
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 0u);
    ASSERT_EQ(pages.scripts.size(), 1u);
    EXPECT_EQ(pages.scripts[0].first, "main");
    EXPECT_EQ(pages.scripts[0].second,
              listen_script(name("vireo://resize"), 0, EventTarget::webview_window("main"), 77));
    EXPECT_EQ(table.deliveries("vireo://resize", EventFilter::everyone()),
              (std::vector<Delivery>{{"main", {0}, std::string(kLocal)}}));
}

// The script is evaluated as part of listening, and its failure is passed back to the caller with
// the evaluator's own message. The listener must then be absent from later deliveries.
TEST(ListenerTable, FailedListenRecordsNothing) {
    ListenerTable table;
    Pages pages;
    pages.gone.insert("closed");
    auto id = table.listen("closed", kLocal, name("e"), EventTarget::any(), 1, pages.evaluator());
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message, "web view closed is gone");
    EXPECT_TRUE(table.deliveries("e", EventFilter::everyone()).empty());
    // The id was taken all the same.
    EXPECT_EQ(listen(table, pages, "main", "e"), 1u);
}

TEST(ListenerTable, IdsComeFromOneCounterSharedWithApplicationListeners) {
    ListenerTable table;
    Pages pages;
    EXPECT_EQ(listen(table, pages, "main", "a"), 0u);
    EXPECT_EQ(table.listen_app(name("a"), EventTarget::any(), [](const AppEvent&) {}), 1u);
    EXPECT_EQ(listen(table, pages, "other", "b"), 2u);
    // Taking an id without registering anything still uses it up, so the next listen gets 4, not
    // 3.
    EXPECT_EQ(table.take_id(), 3u);
    EXPECT_EQ(listen(table, pages, "main", "a"), 4u);
}

TEST(ListenerTable, IdsWrapAtTwoToTheThirtyTwo) {
    // Starts the counter two short of the wrap: the listens take 4294967294, 4294967295 and then
    // 0.
    ListenerTable table(4294967294u);
    Pages pages;
    EXPECT_EQ(listen(table, pages, "main", "e"), 4294967294u);
    EXPECT_EQ(listen(table, pages, "main", "e"), 4294967295u);
    EXPECT_EQ(listen(table, pages, "main", "e"), 0u);
    // Delivery ids are in ascending order, not in order of registration: 0 was taken last but
    // comes first.
    EXPECT_EQ(
        table.deliveries("e", EventFilter::everyone()),
        (std::vector<Delivery>{{"main", {0, 4294967294u, 4294967295u}, std::string(kLocal)}}));
}

TEST(ListenerTable, ConcurrentListensGetDistinctIdsAndAreAllRecorded) {
    ListenerTable table;
    Pages pages;
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread appends to its own element and the outer
    // vector never reallocates under them.
    std::vector<Ids> taken(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The remainder gives two labels for four threads, so each web view's entry is
                // filled by two threads at once.
                taken[static_cast<std::size_t>(t)].push_back(
                    listen(table, pages, "view" + std::to_string(t % 2), "e"));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::set<std::uint32_t> all;
    for (const auto& ids : taken) all.insert(ids.begin(), ids.end());
    // A set of 1000 distinct ids whose largest is 999 can only be 0 to 999, so no id was given
    // twice and none was skipped.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*all.rbegin(), static_cast<std::uint32_t>(kThreads * kEach - 1));
    std::set<std::uint32_t> recorded;
    for (const auto& delivery : table.deliveries("e", EventFilter::everyone())) {
        recorded.insert(delivery.ids.begin(), delivery.ids.end());
    }
    EXPECT_EQ(recorded, all);
}

TEST(ListenerTable, OneEmitScriptPerWebViewHoweverManyListeners) {
    ListenerTable table;
    Pages pages;
    Ids main_ids;
    // The loop count must stay within kListenersPerWebView, or the helper would unwrap a refusal.
    for (int i = 0; i < 1000; ++i) main_ids.push_back(listen(table, pages, "main", "tick"));
    const auto other_id = listen(table, pages, "other", "tick");
    listen(table, pages, "third", "tock");
    pages.scripts.clear();

    const EventPayload payload(Json::parse(R"({"n": 1})"));
    ASSERT_TRUE(table.emit(name("tick"), EventFilter::everyone(), payload, pages.evaluator()));
    // Two scripts for 1001 listeners: one names all of main's ids, one names other's single id.
    // The third web view listens to a different event and gets none.
    ASSERT_EQ(pages.scripts.size(), 2u);
    EXPECT_EQ(pages.scripts[0].first, "main");
    EXPECT_EQ(pages.scripts[0].second, emit_script(name("tick"), payload, main_ids, kLocal));
    EXPECT_EQ(pages.scripts[1].first, "other");
    EXPECT_EQ(pages.scripts[1].second, emit_script(name("tick"), payload, Ids{other_id}, kLocal));
}

TEST(ListenerTable, EachOriginsListenersGetTheirOwnScriptBoundToThatOrigin) {
    // The web view listened from one page, then showed a page of another
    // origin that listened too: each page hears only its own listeners, and
    // each script can reach only a document of its origin.
    ListenerTable table;
    Pages pages;
    const auto first = listen(table, pages, "main", "e", EventTarget::any(), 9, kLocal);
    const auto second =
        listen(table, pages, "main", "e", EventTarget::any(), 9, "vireo://localhost");
    const auto third = listen(table, pages, "main", "e", EventTarget::any(), 9, kLocal);
    // The listen scripts are bound to their page's origin as well, not only the emit scripts.
    EXPECT_EQ(pages.origins, (std::vector<std::string>{std::string(kLocal), "vireo://localhost",
                                                       std::string(kLocal)}));
    pages.scripts.clear();
    pages.origins.clear();

    ASSERT_TRUE(table.emit(name("e"), EventFilter::everyone(), EventPayload(), pages.evaluator()));
    ASSERT_EQ(pages.scripts.size(), 2u);
    EXPECT_EQ(pages.origins, (std::vector<std::string>{std::string(kLocal), "vireo://localhost"}));
    // Ids 0 and 2 share a script although id 1, from the other origin, was taken between them:
    // grouping is by web view and origin, not by runs of registration.
    EXPECT_EQ(pages.scripts[0].second,
              emit_script(name("e"), EventPayload(), Ids{first, third}, kLocal));
    EXPECT_EQ(pages.scripts[1].second,
              emit_script(name("e"), EventPayload(), Ids{second}, "vireo://localhost"));
    EXPECT_EQ(table.deliveries("e", EventFilter::everyone()),
              (std::vector<Delivery>{{"main", {first, third}, std::string(kLocal)},
                                     {"main", {second}, "vireo://localhost"}}));
}

TEST(ListenerTable, EmitToATargetListsOnlyTheListenersItReaches) {
    ListenerTable table;
    Pages pages;
    // The order matters: with a fresh table each listener's id is its index here, and the expected
    // lists below rely on it.
    const std::vector<EventTarget> targets = {
        EventTarget::any(),           EventTarget::any_label("main"),
        EventTarget::app(),           EventTarget::window("main"),
        EventTarget::webview("main"), EventTarget::webview_window("main"),
        EventTarget::window("other"),
    };
    for (const auto& target : targets) listen(table, pages, "main", "e", target);  // ids 0..6

    struct Case {
        EventTarget to;
        Ids ids;
    };
    // Listener 0, registered for any target, is reached by every emit. An emit to a label reaches
    // all kinds of target with that label, so 2 (app) and 6 (other) drop out. An emit to one kind
    // reaches only that kind, plus any and the matching any-label: window main gives 0, 1 and 3,
    // but not 5, the webview window of the same name.
    const std::vector<Case> cases = {
        {EventTarget::any(), {0, 1, 2, 3, 4, 5, 6}},
        {EventTarget::any_label("main"), {0, 1, 3, 4, 5}},
        {EventTarget::app(), {0, 2}},
        {EventTarget::window("main"), {0, 1, 3}},
        {EventTarget::webview("main"), {0, 1, 4}},
        {EventTarget::webview_window("main"), {0, 1, 5}},
        {EventTarget::window("other"), {0, 6}},
        // A web view with listeners for the event gets its script even when
        // none of them is reached.
        {EventTarget::webview("nobody"), {0}},
    };
    for (const auto& c : cases) {
        pages.scripts.clear();
        ASSERT_TRUE(
            table.emit(name("e"), EventFilter::to(c.to), EventPayload(), pages.evaluator()));
        ASSERT_EQ(pages.scripts.size(), 1u) << target_json(c.to).dump();
        EXPECT_EQ(pages.scripts[0].second, emit_script(name("e"), EventPayload(), c.ids, kLocal))
            << target_json(c.to).dump();
    }

    // With the any-target listener gone, nothing matches the emit to nobody, yet the web view
    // still gets one script, now with an empty id list.
    table.unlisten("e", 0);
    pages.scripts.clear();
    ASSERT_TRUE(table.emit(name("e"), EventFilter::to(EventTarget::webview("nobody")),
                           EventPayload(), pages.evaluator()));
    ASSERT_EQ(pages.scripts.size(), 1u);
    EXPECT_EQ(pages.scripts[0].second, emit_script(name("e"), EventPayload(), Ids{}, kLocal));
}

TEST(ListenerTable, EmitWithoutListenersEvaluatesNothing) {
    ListenerTable table;
    Pages pages;
    listen(table, pages, "main", "heard");
    pages.scripts.clear();
    EXPECT_TRUE(
        table.emit(name("unheard"), EventFilter::everyone(), EventPayload(), pages.evaluator()));
    // Event names are compared with case, so Heard does not find the listener of heard. Finding no
    // listener counts as success.
    EXPECT_TRUE(
        table.emit(name("Heard"), EventFilter::everyone(), EventPayload(), pages.evaluator()));
    EXPECT_TRUE(pages.scripts.empty());
}

TEST(ListenerTable, UnlistenRemovesTheIdUnderItsEventInEveryWebView) {
    ListenerTable table;
    Pages pages;
    const auto a = listen(table, pages, "main", "e");
    const auto b = listen(table, pages, "main", "e");
    const auto c = listen(table, pages, "main", "f");
    const auto d = listen(table, pages, "other", "e");

    // An id is removed only when the event matches too. The call names no web view; the id alone
    // decides whose listener goes.
    table.unlisten("f", a);    // another event: nothing
    table.unlisten("e", 999);  // unknown id: nothing
    EXPECT_EQ(table.deliveries("e", EventFilter::everyone()),
              (std::vector<Delivery>{{"main", {a, b}, std::string(kLocal)},
                                     {"other", {d}, std::string(kLocal)}}));

    table.unlisten("e", a);
    EXPECT_EQ(table.deliveries("e", EventFilter::everyone()),
              (std::vector<Delivery>{{"main", {b}, std::string(kLocal)},
                                     {"other", {d}, std::string(kLocal)}}));

    // The last listener of an event in a web view takes the web view's
    // entry with it: no more emit scripts there.
    table.unlisten("e", d);
    table.unlisten("e", b);
    EXPECT_TRUE(table.deliveries("e", EventFilter::everyone()).empty());
    EXPECT_EQ(table.deliveries("f", EventFilter::everyone()),
              (std::vector<Delivery>{{"main", {c}, std::string(kLocal)}}));
    pages.scripts.clear();
    ASSERT_TRUE(table.emit(name("e"), EventFilter::everyone(), EventPayload(), pages.evaluator()));
    EXPECT_TRUE(pages.scripts.empty());
}

TEST(ListenerTable, RemovingAWebViewForgetsOnlyItsListeners) {
    ListenerTable table;
    Pages pages;
    listen(table, pages, "main", "e");
    const auto kept = listen(table, pages, "other", "e");
    listen(table, pages, "main", "f");
    table.remove_webview("main");
    // Removing a label that never listened changes nothing.
    table.remove_webview("never");
    EXPECT_EQ(table.deliveries("e", EventFilter::everyone()),
              (std::vector<Delivery>{{"other", {kept}, std::string(kLocal)}}));
    EXPECT_TRUE(table.deliveries("f", EventFilter::everyone()).empty());
}

TEST(ListenerTable, AFailedEmitStopsAtThatWebView) {
    ListenerTable table;
    Pages pages;
    listen(table, pages, "a", "e");
    listen(table, pages, "b", "e");
    listen(table, pages, "c", "e");
    int app_calls = 0;
    table.listen_app(name("e"), EventTarget::any(), [&](const AppEvent&) { ++app_calls; });
    pages.scripts.clear();
    // Marked gone only after listening, because the helper's listen for b would otherwise fail.
    pages.gone.insert("b");

    auto result = table.emit(name("e"), EventFilter::everyone(), EventPayload(), pages.evaluator());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "web view b is gone");
    // The script for a was evaluated before b failed and is not undone; c is never tried.
    ASSERT_EQ(pages.scripts.size(), 1u);
    EXPECT_EQ(pages.scripts[0].first, "a");
    // Application listeners are not called once a page delivery has failed, even though theirs
    // could have gone through.
    EXPECT_EQ(app_calls, 0);
}

TEST(ListenerTable, ApplicationListenersGetTheEventsTheirTargetsPass) {
    ListenerTable table;
    Pages pages;
    struct Seen {
        std::string event;
        Json payload;
        std::uint32_t id;
    };
    std::vector<Seen> seen;
    // Copies the fields out of the event, so they can be checked after the emit has returned.
    auto record = [&](const AppEvent& e) { seen.push_back({e.event, e.payload, e.id}); };
    const auto any = table.listen_app(name("e"), EventTarget::any(), record);
    const auto app = table.listen_app(name("e"), EventTarget::app(), record);
    table.listen_app(name("e"), EventTarget::window("main"), record);
    table.listen_app(name("f"), EventTarget::any(), record);

    nlohmann::ordered_json payload;
    // The keys go in as z then a, while the expected object is written a then z. The listener must
    // receive an equal value, with the character itself rather than an escaped spelling of it.
    payload["z"] = "\u2028";
    payload["a"] = 1.0;
    ASSERT_TRUE(table.emit(name("e"), EventFilter::to(EventTarget::app()), EventPayload(payload),
                           pages.evaluator()));
    // There are no page listeners here, so reaching application listeners must not evaluate any
    // script.
    EXPECT_TRUE(pages.scripts.empty());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].event, "e");
    EXPECT_EQ(seen[0].id, any);
    EXPECT_EQ(seen[0].payload, Json::parse(R"({"a": 1.0, "z": "\u2028"})"));
    EXPECT_EQ(seen[1].id, app);

    EXPECT_TRUE(table.unlisten_app(any));
    EXPECT_FALSE(table.unlisten_app(any));
    // The page's unlisten does not reach application listeners.
    table.unlisten("e", app);
    seen.clear();
    ASSERT_TRUE(table.emit(name("e"), EventFilter::everyone(), EventPayload(), pages.evaluator()));
    // An emit to everyone ignores the listeners' targets, so the window listener is now called
    // too; with the any listener removed, that leaves two.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, app);
    EXPECT_TRUE(seen[0].payload.is_null());
}

TEST(ListenerTable, ApplicationListenersMayUseTheTableThemselves) {
    ListenerTable table;
    Pages pages;
    std::vector<std::string> order;
    std::uint32_t self = 0;
    // The callback reads `self` by reference, which works because the id is assigned before the
    // first emit runs it. From inside an emit it removes itself, adds a listener and emits again,
    // so emit must tolerate changes to the table and nested calls while it calls listeners.
    self = table.listen_app(name("first"), EventTarget::any(), [&](const AppEvent&) {
        order.push_back("first");
        EXPECT_TRUE(table.unlisten_app(self));
        table.listen_app(name("second"), EventTarget::any(),
                         [&](const AppEvent&) { order.push_back("second"); });
        EXPECT_TRUE(
            table.emit(name("second"), EventFilter::everyone(), EventPayload(), pages.evaluator()));
    });
    ASSERT_TRUE(
        table.emit(name("first"), EventFilter::everyone(), EventPayload(), pages.evaluator()));
    // The first listener removed itself, so this emit finds nobody and the order stays at two
    // entries.
    ASSERT_TRUE(
        table.emit(name("first"), EventFilter::everyone(), EventPayload(), pages.evaluator()));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

// A web view's page listeners are bounded; the refusal takes no id and
// evaluates nothing, other web views are not affected, and an unlisten or a
// new document makes room.
TEST(ListenerTable, RefusesListenersPastTheBoundOfAWebView) {
    ListenerTable table;
    Pages pages;
    for (std::size_t i = 0; i < kListenersPerWebView; ++i) {
        // Even turns listen to b and odd ones to a, so the bound is shown to count a web view's
        // listeners over all events together.
        ASSERT_TRUE(table.listen("main", kLocal, name(i % 2 ? "a" : "b"), EventTarget::any(), 1,
                                 pages.evaluator()));
    }
    EXPECT_EQ(table.count("main"), kListenersPerWebView);
    const std::size_t evaluated = pages.scripts.size();
    // This takes an id itself, so the next free one is one higher. If the refused listen took an
    // id, the other web view's listen below would not get this value.
    const std::uint32_t next = table.take_id() + 1;

    auto refused =
        table.listen("main", kLocal, name("c"), EventTarget::any(), 1, pages.evaluator());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::over_limit);
    EXPECT_EQ(refused.error().message, too_many_listeners_text(kListenersPerWebView));
    EXPECT_EQ(pages.scripts.size(), evaluated);
    EXPECT_EQ(table.deliveries("c", EventFilter::everyone()), std::vector<Delivery>{});

    // Another web view listens as before, and takes the next id.
    EXPECT_EQ(listen(table, pages, "other", "c"), next);

    // Id 1 belongs to a, since the second turn of the loop was odd. Removing it frees exactly one
    // place: the next listen fits and the one after is refused.
    table.unlisten("a", 1);
    EXPECT_EQ(table.count("main"), kListenersPerWebView - 1);
    EXPECT_TRUE(table.listen("main", kLocal, name("c"), EventTarget::any(), 1, pages.evaluator()));
    EXPECT_FALSE(table.listen("main", kLocal, name("c"), EventTarget::any(), 1, pages.evaluator()));

    table.remove_webview("main");
    EXPECT_EQ(table.count("main"), 0u);
    // Only main's count is reset; the other web view keeps its listener.
    EXPECT_EQ(table.count("other"), 1u);
    EXPECT_TRUE(table.listen("main", kLocal, name("c"), EventTarget::any(), 1, pages.evaluator()));
}

}  // namespace
}  // namespace vireo::bridge
