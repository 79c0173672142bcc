// What a document sets up in the application goes when another document
// commits in its web view (a reload or a navigation): its listeners, its
// images and menus, its menu channels and the channel data it never
// fetched. The capsule application on the headless platform, whose loads
// commit at once.

#include <gtest/gtest.h>

#include <string>

#include "capsule_harness.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/shell/menus.hpp"

namespace vireo::commands {
namespace {

struct CommitHarness : CapsuleHarness {
    CommitHarness() : CapsuleHarness(1) {}

    platform::headless::HeadlessWebView& webview() { return *platform->webviews().front(); }

    // The body of a successful call, parsed.
    Json ok(std::string_view group, std::string_view command, std::string body) {
        const PageAnswer answer = call(group, command, std::move(body));
        EXPECT_EQ(answer.kind, "ok") << group << "|" << command << ": " << answer.body;
        return answer.kind == "ok" ? Json::parse(answer.body) : Json();
    }

    // The channel-data fetch of `data` by the capsule page.
    PageAnswer fetch(std::uint32_t data) {
        const std::string body = "null";
        bridge::HttpRequest request =
            page_request("plugin:__VIREO_CHANNEL__|fetch", {body.begin(), body.end()},
                         "application/json", origin);
        request.headers.add("Vireo-Channel-Id", std::to_string(data));
        auto promise = std::make_shared<std::promise<PageAnswer>>();
        auto future = promise->get_future();
        app->on_ipc_request("main", std::move(request), [promise](bridge::HttpAnswer response) {
            promise->set_value(
                PageAnswer{response_kind(response), std::string(response.body_text())});
        });
        return answer_of(std::move(future));
    }

    // Parks one large message for the capsule page; its data id.
    std::uint32_t park(std::uint32_t channel) {
        const std::size_t before = webview().evaluated().size();
        bridge::Channel sender(app->channel_context(), "main", channel,
                               config::base_url(app->context().config.build).origin());
        EXPECT_TRUE(sender.send_bytes(bridge::Bytes(4096, 1)));
        platform->run_pending();
        // window.<internals>.fetchChannelMessage({"channel":…,"data":<id>,…})
        const std::string& script = webview().evaluated().at(before);
        const auto at = script.find("\"data\":") + 7;
        return static_cast<std::uint32_t>(std::stoul(script.substr(at)));
    }
};

TEST(DocumentCommit, WhatADocumentMadeGoesWithIt) {
    // The same page again, and a page of another origin: either is another
    // document.
    for (const std::string next : {"http://localhost:3000/capsule", "https://example.com/"}) {
        SCOPED_TRACE(next);
        CommitHarness h;
        h.ok("event", "listen",
             R"({"event":"vireo://close-requested","target":{"kind":"Window","label":"main"},)"
             R"("handler":7})");
        const Json image = h.ok("image", "new", R"({"rgba":[1,2,3,4],"width":1,"height":1})");
        h.ok("menu", "new",
             R"({"kind":"MenuItem","options":{"id":"hello","text":"Hello"},)"
             R"("handler":"__CHANNEL__:77"})");
        const std::uint32_t first = h.park(5);
        const std::uint32_t second = h.park(5);
        // Before the commit all of it is there.
        EXPECT_EQ(h.app->listeners().count("main"), 1u);
        EXPECT_TRUE(h.app->menus().has_handler("hello"));
        EXPECT_EQ(h.fetch(first).kind, "ok");
        EXPECT_EQ(h.call("image", "size", R"({"rid":)" + image.dump() + "}").kind, "ok");

        const std::size_t evaluated = h.webview().evaluated().size();
        h.webview().load_url(next);
        h.platform->run_pending();

        EXPECT_EQ(h.app->listeners().count("main"), 0u);
        EXPECT_FALSE(h.app->menus().has_handler("hello"));
        EXPECT_EQ(h.fetch(second), failure("data not found"));
        EXPECT_EQ(h.call("image", "size", R"({"rid":)" + image.dump() + "}"),
                  failure("The resource id " + image.dump() + " is invalid."));
        // Nothing was sent to the new document on the old one's behalf (a
        // dropped menu channel sends no end message).
        EXPECT_EQ(h.webview().evaluated().size(), evaluated);
        // The old document's listener no longer holds the window open.
        h.window().request_close();
        EXPECT_TRUE(h.window().destroyed());
        h.platform->run_pending();
    }
}

// The new document starts with an empty table: it may make objects up to
// the bound again. The refusal reaches the page as it is, not as an argument
// failure.
TEST(DocumentCommit, TheNewDocumentHasTheWholeBoundAgain) {
    CommitHarness h;
    const std::string item = R"({"kind":"MenuItem","options":{"text":"x"}})";
    for (std::size_t i = 0; i < model::resources::kTableLimits.entries; ++i) {
        ASSERT_EQ(h.call("menu", "new", item).kind, "ok") << i;
    }
    EXPECT_EQ(
        h.call("menu", "new", item),
        failure(model::resources::too_many_resources_text(model::resources::kTableLimits.entries)));
    h.webview().load_url("http://localhost:3000/capsule");
    h.platform->run_pending();
    EXPECT_EQ(h.call("menu", "new", item).kind, "ok");
}

// Menu handlers outlive the items that registered them (a closed item's
// handler stays until the document goes), so they have a bound of their
// own: past it a new item with a handler is refused and not kept, and the
// next document may register the whole bound again.
TEST(DocumentCommit, MenuHandlersAreBoundedPerDocument) {
    CommitHarness h;
    auto with_handler = [](std::size_t i) {
        return Json{{"kind", "MenuItem"},
                    {"options", {{"id", "item" + std::to_string(i)}, {"text", "x"}}},
                    {"handler", "__CHANNEL__:" + std::to_string(i + 1)}}
            .dump();
    };
    for (std::size_t i = 0; i < shell::kMenuHandlersPerWebView; ++i) {
        const PageAnswer made = h.call("menu", "new", with_handler(i));
        ASSERT_EQ(made.kind, "ok") << i << ": " << made.body;
        const Json reference = Json::parse(made.body);
        ASSERT_EQ(h.call("resources", "close", Json{{"rid", reference[0]}}.dump()).kind, "ok");
    }
    const std::size_t held = h.app->resources().webview("main")->size();
    EXPECT_EQ(h.call("menu", "new", with_handler(shell::kMenuHandlersPerWebView)),
              failure(shell::too_many_menu_handlers_text(shell::kMenuHandlersPerWebView)));
    EXPECT_EQ(h.app->resources().webview("main")->size(), held);
    // Registering again under an id the web view already has is no new
    // handler.
    EXPECT_EQ(h.call("menu", "new", with_handler(0)).kind, "ok");
    h.webview().load_url("http://localhost:3000/capsule");
    h.platform->run_pending();
    EXPECT_EQ(h.call("menu", "new", with_handler(shell::kMenuHandlersPerWebView)).kind, "ok");
}

}  // namespace
}  // namespace vireo::commands
