/*
 * Checks the events the shell itself emits: their names, their JSON payloads, which listeners they
 * reach, and when a listener holds back the closing of a window. The shell_events functions each
 * build a ShellEmit from a name, a payload and a filter, and reached() runs that filter over the
 * fixed targets in kListeners, so delivery is compared as a list of labels. The close tests use a
 * real ListenerTable instead and ask close_is_held about it after listeners come and go. Holding a
 * close is narrower than receiving the event: an Any listener gets close-requested but does not
 * hold the window.
 */
#include "vireo/bridge/shell_events.hpp"
#include "event_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vireo::bridge {
namespace {

using test_support::name;

// Every listener target the delivery checks look at.
const std::vector<std::pair<const char*, EventTarget>> kListeners = {
    {"Any", EventTarget::any()},
    {"App", EventTarget::app()},
    {"AnyLabel main", EventTarget::any_label("main")},
    {"Window main", EventTarget::window("main")},
    {"Webview main", EventTarget::webview("main")},
    {"WebviewWindow main", EventTarget::webview_window("main")},
    {"Window other", EventTarget::window("other")},
};

// Labels come out in the order of kListeners, so the expected lists must keep that order too.
std::vector<std::string> reached(const ShellEmit& emit) {
    std::vector<std::string> out;
    for (const auto& [label, target] : kListeners) {
        if (emit.filter.passes(target)) out.emplace_back(label);
    }
    return out;
}

using Names = std::vector<std::string>;
// A window event reaches neither App nor AnyLabel main, although the latter carries the same
// label.
const Names kWindowScoped = {"Any", "Window main", "WebviewWindow main"};
// Must list each entry of kListeners; a target added there has to be added here as well.
const Names kEveryone = {"Any",         "App",          "AnyLabel main",
                         "Window main", "Webview main", "WebviewWindow main",
                         "Window other"};

TEST(ShellEvents, NamesCarryTheShellsPrefix) {
    const std::vector<std::pair<ShellEvent, const char*>> names = {
        {ShellEvent::resize, "vireo://resize"},
        {ShellEvent::move, "vireo://move"},
        {ShellEvent::close_requested, "vireo://close-requested"},
        {ShellEvent::destroyed, "vireo://destroyed"},
        {ShellEvent::focus, "vireo://focus"},
        {ShellEvent::blur, "vireo://blur"},
        {ShellEvent::scale_change, "vireo://scale-change"},
        {ShellEvent::theme_changed, "vireo://theme-changed"},
        {ShellEvent::drag_enter, "vireo://drag-enter"},
        {ShellEvent::drag_over, "vireo://drag-over"},
        {ShellEvent::drag_drop, "vireo://drag-drop"},
        {ShellEvent::drag_leave, "vireo://drag-leave"},
        {ShellEvent::window_created, "vireo://window-created"},
        {ShellEvent::webview_created, "vireo://webview-created"},
    };
    // Compares the full text, since page code listens by this exact string.
    for (const auto& [event, text] : names) EXPECT_EQ(shell_event_name(event).text(), text);
}

TEST(ShellEvents, WindowEventsPayloadsAndDelivery) {
    struct Case {
        ShellEmit emit;
        const char* name;
        const char* payload;
    };
    // Sizes and positions here are whole numbers and print without a fraction, while the scale
    // factor is floating point: 2 comes out as 2.0. Events with nothing to tell carry the JSON
    // value null, not an empty text.
    const std::vector<Case> cases = {
        {shell_events::resized("main", {380, 76}), "vireo://resize",
         R"({"width":380,"height":76})"},
        {shell_events::moved("main", {-12, 40}), "vireo://move", R"({"x":-12,"y":40})"},
        {shell_events::close_requested("main"), "vireo://close-requested", "null"},
        {shell_events::destroyed("main"), "vireo://destroyed", "null"},
        {shell_events::focused("main"), "vireo://focus", "null"},
        {shell_events::blurred("main"), "vireo://blur", "null"},
        {shell_events::scale_changed("main", 2, {760, 168}), "vireo://scale-change",
         R"({"scaleFactor":2.0,"size":{"width":760,"height":168}})"},
        {shell_events::scale_changed("main", 1.25, {475, 105}), "vireo://scale-change",
         R"({"scaleFactor":1.25,"size":{"width":475,"height":105}})"},
        {shell_events::theme_changed("main", Theme::dark), "vireo://theme-changed", R"("dark")"},
        {shell_events::theme_changed("main", Theme::light), "vireo://theme-changed", R"("light")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.emit.name.text(), c.name);
        // Compared as text and not as parsed JSON, so the order of members and the form of numbers
        // count.
        EXPECT_EQ(c.emit.payload.json(), c.payload) << c.name;
        EXPECT_EQ(reached(c.emit), kWindowScoped) << c.name;
    }
    // The same event for another label shows that the filter follows the argument: Window main and
    // WebviewWindow main drop out and Window other comes in.
    EXPECT_EQ(reached(shell_events::resized("other", {1, 1})), (Names{"Any", "Window other"}));
}

// The label names what was created and does not narrow delivery: App and Window other are reached
// although the window is main.
TEST(ShellEvents, CreationEventsGoToEveryone) {
    auto window = shell_events::window_created("main");
    EXPECT_EQ(window.name.text(), "vireo://window-created");
    EXPECT_EQ(window.payload.json(), R"({"label":"main"})");
    EXPECT_EQ(reached(window), kEveryone);
    // The payload is plain JSON, so the apostrophe stays unescaped at this stage.
    auto webview = shell_events::webview_created("it's");
    EXPECT_EQ(webview.name.text(), "vireo://webview-created");
    EXPECT_EQ(webview.payload.json(), R"({"label":"it's"})");
    EXPECT_EQ(reached(webview), kEveryone);
}

TEST(ShellEvents, DragPayloads) {
    const std::vector<std::string> paths = {"/home/u/a b.txt", "/tmp/\"q\"\u2028"};
    // Drag positions are logical and may have fractions, so 12 is written as 12.0, unlike the
    // whole numbers of a move event.
    const LogicalPosition at{12, 40.5};
    auto s = DragSurface::webview_window;

    EXPECT_EQ(shell_events::drag_entered(s, "main", paths, at).payload.json(),
              R"({"paths":["/home/u/a b.txt","/tmp/\"q\"\u2028"],"position":{"x":12.0,"y":40.5}})");
    EXPECT_EQ(shell_events::drag_dropped(s, "main", {"/x"}, {0, 0}).payload.json(),
              R"({"paths":["/x"],"position":{"x":0.0,"y":0.0}})");
    // A drop without files keeps the paths member as an empty array, so a listener can read it
    // without first testing for it.
    EXPECT_EQ(shell_events::drag_dropped(s, "main", {}, {1, 2}).payload.json(),
              R"({"paths":[],"position":{"x":1.0,"y":2.0}})");
    // No paths member at all while the drag moves.
    EXPECT_EQ(shell_events::drag_over(s, "main", at).payload.json(),
              R"({"position":{"x":12.0,"y":40.5}})");
    EXPECT_EQ(shell_events::drag_left(s, "main").payload.json(), "null");

    // The function names differ from the event names: drag_entered gives drag-enter, drag_dropped
    // gives drag-drop and drag_left gives drag-leave.
    EXPECT_EQ(shell_events::drag_entered(s, "main", paths, at).name.text(), "vireo://drag-enter");
    EXPECT_EQ(shell_events::drag_over(s, "main", at).name.text(), "vireo://drag-over");
    EXPECT_EQ(shell_events::drag_dropped(s, "main", paths, at).name.text(), "vireo://drag-drop");
    EXPECT_EQ(shell_events::drag_left(s, "main").name.text(), "vireo://drag-leave");
}

// The surface picks the filter while the label stays main. A webview_window drag misses just App
// and Window other, a window drag is delivered like other window events, and a webview drag leaves
// out Window main and AnyLabel main.
TEST(ShellEvents, DragDeliveryDependsOnTheSurface) {
    const std::vector<std::pair<DragSurface, Names>> cases = {
        // The web view that is the window's content: emitted to any-label.
        {DragSurface::webview_window,
         {"Any", "AnyLabel main", "Window main", "Webview main", "WebviewWindow main"}},
        {DragSurface::window, kWindowScoped},
        {DragSurface::webview, {"Any", "Webview main", "WebviewWindow main"}},
    };
    // The four stages of a drag must reach the same listeners; otherwise one could see a drag
    // enter and never learn that it left.
    for (const auto& [surface, expected] : cases) {
        EXPECT_EQ(reached(shell_events::drag_entered(surface, "main", {}, {})), expected);
        EXPECT_EQ(reached(shell_events::drag_over(surface, "main", {})), expected);
        EXPECT_EQ(reached(shell_events::drag_dropped(surface, "main", {}, {})), expected);
        EXPECT_EQ(reached(shell_events::drag_left(surface, "main")), expected);
    }
}

// An evaluator that reports success and drops the script. The close tests need one to register a
// listener, but look only at what the table holds.
BoundScriptEvaluator accept_all() {
    return [](std::string_view, std::string_view, std::string, ScriptDelivery) -> Result<void> {
        return {};
    };
}

using test_support::kLocal;

// The label must match exactly, including case: a WebviewWindow listener for Main does not hold
// main. Any and AnyLabel main do not hold it either, so a general listener cannot keep a window
// open by accident.
TEST(CloseRule, OnlyAWindowOrWebviewWindowListenerOfThatWindowHoldsIt) {
    const std::string close = "vireo://close-requested";
    const std::vector<std::pair<EventTarget, bool>> cases = {
        {EventTarget::window("main"), true},   {EventTarget::webview_window("main"), true},
        {EventTarget::any(), false},           {EventTarget::any_label("main"), false},
        {EventTarget::webview("main"), false}, {EventTarget::app(), false},
        {EventTarget::window("other"), false}, {EventTarget::webview_window("Main"), false},
    };
    for (const auto& [target, held] : cases) {
        // A new table for each case, or the first listener that holds the window would still be
        // there for the cases after it.
        ListenerTable table;
        ASSERT_TRUE(table.listen("main", kLocal, name(close), target, 1, accept_all()));
        EXPECT_EQ(close_is_held(table, "main"), held) << target_json(target).dump();
    }
}

TEST(CloseRule, TheListenerMayBeInAnyWebViewAndGoesWithUnlisten) {
    ListenerTable table;
    EXPECT_FALSE(close_is_held(table, "main"));
    // Another event, or an application listener, holds nothing.
    ASSERT_TRUE(table.listen("main", kLocal, name("vireo://destroyed"), EventTarget::window("main"),
                             1, accept_all()));
    table.listen_app(name("vireo://close-requested"), EventTarget::window("main"),
                     [](const AppEvent&) {});
    EXPECT_FALSE(close_is_held(table, "main"));

    // The listener lives in web view other but targets window main. The target decides, so main is
    // held and other is not.
    auto id = table.listen("other", kLocal, name("vireo://close-requested"),
                           EventTarget::window("main"), 1, accept_all());
    // The id is dereferenced for unlisten below, so a failed listen has to end the test here.
    ASSERT_TRUE(id);
    EXPECT_TRUE(close_is_held(table, "main"));
    EXPECT_FALSE(close_is_held(table, "other"));
    table.unlisten("vireo://close-requested", *id);
    // The destroyed listener and the application listener are still registered at this point, and
    // the close is free again all the same.
    EXPECT_FALSE(close_is_held(table, "main"));
}

}  // namespace
}  // namespace vireo::bridge
