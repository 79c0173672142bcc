#include "vireo/bridge/channel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vireo::bridge {
namespace {

// Records every evaluated script; fails while `fail` is set, as the shell
// does for a web view that is gone.
struct Page {
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<ScriptDelivery> deliveries;
    std::vector<std::string> origins;  // what each script was bound to
    bool fail = false;

    ChannelContext context(std::shared_ptr<ChannelDataQueue> queue) {
        return {[this](std::string_view label, std::string_view origin, std::string script,
                       ScriptDelivery delivery) -> Result<void> {
                    if (fail) return make_error("webview not found");
                    origins.emplace_back(origin);
                    scripts.emplace_back(std::string(label), std::move(script));
                    deliveries.push_back(delivery);
                    return {};
                },
                std::move(queue)};
    }
};

std::string json_of_size(std::size_t size) { return "\"" + std::string(size - 2, 'x') + "\""; }

// The page that opens the channels of these tests.
const ChannelReader kOwner{"main", "https://murmurlet.app"};

TEST(Channel, JsonThresholdAndIndexes) {
    auto queue = std::make_shared<ChannelDataQueue>();
    Page page;
    {
        Channel channel(page.context(queue), "main", 42, kOwner.origin);
        const std::string small = json_of_size(8191);
        const std::string large = json_of_size(8192);
        ASSERT_TRUE(channel.send_json_text(small));
        ASSERT_TRUE(channel.send_json_text(large));

        ASSERT_EQ(page.scripts.size(), 2u);
        EXPECT_EQ(page.scripts[0].first, "main");
        EXPECT_EQ(page.scripts[0].second, "window.__VIREO_INTERNALS__.runCallback(42, { message: " +
                                              small + ", index: 0 }, \"https://murmurlet.app\")");
        EXPECT_EQ(
            page.scripts[1].second,
            R"(window.__VIREO_INTERNALS__.fetchChannelMessage({"channel":42,"data":0,"index":1,)"
            R"("origin":"https://murmurlet.app"}))");

        // The parked message is what the fetch command answers, unchanged.
        Headers headers;
        headers.add("Vireo-Channel-Id", "0");
        Response fetched = fetch_channel_data(headers, *queue, kOwner);
        EXPECT_EQ(fetched.kind, Response::Kind::ok_json);
        EXPECT_EQ(fetched.json, large);
        EXPECT_EQ(channel.sent(), 2u);
    }
    // Releasing the channel ends it with the number of messages sent.
    ASSERT_EQ(page.scripts.size(), 3u);
    EXPECT_EQ(page.scripts[2].second,
              "window.__VIREO_INTERNALS__.runCallback(42, { end: true, index: 2 }, "
              "\"https://murmurlet.app\")");
    // A script that starts a fetch goes alone; the others may be joined.
    EXPECT_EQ(page.deliveries,
              (std::vector{ScriptDelivery::joined, ScriptDelivery::alone, ScriptDelivery::joined}));
}

TEST(Channel, BytesThreshold) {
    auto queue = std::make_shared<ChannelDataQueue>();
    Page page;
    Channel channel(page.context(queue), "main", 9, kOwner.origin);
    ASSERT_TRUE(channel.send_bytes({1, 2, 255}));
    EXPECT_EQ(page.scripts.back().second,
              "window.__VIREO_INTERNALS__.runCallback(9, { message: new "
              "Uint8Array([1,2,255]).buffer, index: 0 }, \"https://murmurlet.app\")");

    ASSERT_TRUE(channel.send_bytes(Bytes(1023, 7)));
    EXPECT_NE(page.scripts.back().second.find("{ message: new Uint8Array([7,7,"),
              std::string::npos);
    EXPECT_EQ(queue->size(), 0u);

    ASSERT_TRUE(channel.send_bytes(Bytes(1024, 7)));
    EXPECT_EQ(page.scripts.back().second,
              R"(window.__VIREO_INTERNALS__.fetchChannelMessage({"channel":9,"data":0,"index":2,)"
              R"("origin":"https://murmurlet.app"}))");
    ASSERT_EQ(queue->size(), 1u);
    auto parked = queue->take(0, kOwner);
    ASSERT_TRUE(parked);
    EXPECT_EQ(std::get<Bytes>(*parked), Bytes(1024, 7));
}

TEST(Channel, CopiesShareOneCounterAndEndOnce) {
    auto queue = std::make_shared<ChannelDataQueue>();
    Page page;
    {
        Channel first(page.context(queue), "main", 1, kOwner.origin);
        Channel second = first;
        ASSERT_TRUE(first.send(Json("a")));
        ASSERT_TRUE(second.send(Json("b")));
        EXPECT_NE(page.scripts[1].second.find("index: 1 }"), std::string::npos);
    }
    ASSERT_EQ(page.scripts.size(), 3u);
    EXPECT_EQ(page.scripts[2].second,
              "window.__VIREO_INTERNALS__.runCallback(1, { end: true, index: 2 }, "
              "\"https://murmurlet.app\")");
}

TEST(Channel, FailedSendsAreReportedAndLeaveNothingParked) {
    auto queue = std::make_shared<ChannelDataQueue>();
    Page page;
    Channel channel(page.context(queue), "main", 1, kOwner.origin);
    page.fail = true;
    EXPECT_FALSE(channel.send(Json("x")));
    EXPECT_FALSE(channel.send_json_text(json_of_size(9000)));
    EXPECT_EQ(queue->size(), 0u);
    page.fail = false;
    // Text that is not JSON never reaches the page.
    EXPECT_FALSE(channel.send_json_text("alert(1)"));
    EXPECT_TRUE(page.scripts.empty());
}

TEST(ChannelDataQueue, FetchTakesTheEntryOnce) {
    ChannelDataQueue queue;
    EXPECT_EQ(queue.push(JsonText{"1"}, kOwner).value(), 0u);
    EXPECT_EQ(queue.push(Bytes{5}, kOwner).value(), 1u);

    auto fetch = [&](std::optional<std::string> header) {
        Headers headers;
        if (header) headers.add("vireo-channel-id", *header);
        return fetch_channel_data(headers, queue, kOwner);
    };
    Response bytes = fetch("1");
    EXPECT_EQ(bytes.kind, Response::Kind::ok_bytes);
    EXPECT_EQ(bytes.bytes, Bytes{5});
    Response again = fetch("1");
    EXPECT_EQ(again.kind, Response::Kind::error);
    EXPECT_EQ(again.json, R"("data not found")");

    for (std::optional<std::string> bad :
         {std::optional<std::string>(), std::optional<std::string>("x"),
          std::optional<std::string>("-1"), std::optional<std::string>("")}) {
        Response refused = fetch(bad);
        EXPECT_EQ(refused.kind, Response::Kind::error);
        EXPECT_EQ(refused.json, R"("missing channel id header")");
    }
    EXPECT_EQ(fetch("0").json, "1");
}

TEST(ChannelDataQueue, OnlyThePageThatOpenedTheChannelTakesItsData) {
    // Identifiers are counted from 0, so any page can name an entry: a page
    // of another origin (or in another web view) must neither read it nor
    // take it away from its reader.
    ChannelDataQueue queue;
    const std::uint32_t id = queue.push(JsonText{"\"secret\""}, kOwner).value();
    Headers headers;
    headers.add("Vireo-Channel-Id", std::to_string(id));
    for (const ChannelReader& other :
         {ChannelReader{"main", "http://127.0.0.1:3000"}, ChannelReader{"main", "null"},
          ChannelReader{"other", kOwner.origin}}) {
        Response refused = fetch_channel_data(headers, queue, other);
        EXPECT_EQ(refused.kind, Response::Kind::error);
        EXPECT_EQ(refused.json, R"("data not found")");
    }
    Response fetched = fetch_channel_data(headers, queue, kOwner);
    EXPECT_EQ(fetched.kind, Response::Kind::ok_json);
    EXPECT_EQ(fetched.json, R"("secret")");
}

TEST(ChannelDataQueue, IdentifiersAreUniqueAcrossThreads) {
    ChannelDataQueue queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // One web view per thread: each stays within the bound of what one
        // web view may have waiting.
        threads.emplace_back([&, t] {
            const ChannelReader reader{"view" + std::to_string(t), kOwner.origin};
            for (int i = 0; i < kEach; ++i)
                ids[static_cast<std::size_t>(t)].push_back(
                    queue.push(JsonText{"0"}, reader).value());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::uint32_t> all;
    for (const auto& list : ids) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), std::size_t{kThreads * kEach});
    EXPECT_EQ(*all.rbegin(), std::uint32_t{kThreads * kEach - 1});
    EXPECT_EQ(queue.size(), std::size_t{kThreads * kEach});
}

TEST(ChannelArguments, InRecordForms) {
    const std::pair<const char*, const char*> failures[] = {
        {"__CHANNEL__:", "invalid channel ID"},
        {"__CHANNEL__:x", "invalid channel ID"},
        {"__CHANNEL__:-1", "invalid channel ID"},
        {"__CHANNEL__:4294967296", "invalid channel ID"},
        {"__CHANNEL__:+", "invalid channel ID"},
        {"__CHANNEL__: 1", "invalid channel ID"},
        {"_CHANNEL__:1", "invalid channel string"},
        {"__CHANNEL_:1", "invalid channel string"},
        {"", "invalid channel string"},
    };
    for (const auto& [text, message] : failures) {
        auto id = parse_channel_id(text);
        ASSERT_FALSE(id) << text;
        EXPECT_EQ(id.error().message, message) << text;
    }
    EXPECT_EQ(parse_channel_id("__CHANNEL__:+7").value(), 7u);
    EXPECT_EQ(parse_channel_id("__CHANNEL__:4294967295").value(), 4294967295u);

    // Inside a record, through the argument helper.
    EXPECT_EQ(args::decode<ChannelId>(Json("__CHANNEL__:3")).value(), ChannelId{3});
    EXPECT_EQ(args::decode<ChannelId>(Json(3)).error().message,
              "invalid type: integer `3`, expected a string");
    EXPECT_EQ(args::decode<std::optional<ChannelId>>(Json(nullptr)).value(), std::nullopt);
}

TEST(ChannelArguments, TopLevelForm) {
    auto queue = std::make_shared<ChannelDataQueue>();
    Page page;
    auto open = [&](const char* json) {
        return channel_argument("new", Json::parse(json), "handler", page.context(queue), "main",
                                kOwner.origin);
    };

    auto channel = open(R"({"handler": "__CHANNEL__:+7"})");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->id(), 7u);
    EXPECT_EQ(channel->webview_label(), "main");

    EXPECT_EQ(
        open(R"({"handler": "__CHANNEL__:"})").error().message,
        "invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format");
    EXPECT_EQ(
        open(R"({"handler": 5})").error().message,
        "invalid args `handler` for command `new`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(open("{}").error().message,
              "invalid args `handler` for command `new`: command new missing required key handler");
}

// Every script of a channel is meant for the page that opened it: the shell
// drops it when the web view shows another origin's page by then.
TEST(Channel, EveryScriptIsBoundToTheOpeningPage) {
    auto queue = std::make_shared<ChannelDataQueue>();
    Page page;
    {
        Channel channel(page.context(queue), "main", 5, kOwner.origin);
        ASSERT_TRUE(channel.send(Json(1)));
        ASSERT_TRUE(channel.send_bytes(Bytes(3, 1)));
        ASSERT_TRUE(channel.send_json_text(json_of_size(9000)));
    }
    ASSERT_EQ(page.origins.size(), 4u);  // three messages and the end
    for (const auto& origin : page.origins) EXPECT_EQ(origin, kOwner.origin);
}

TEST(PageOrigin, NamesThePageAScriptIsMeantFor) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://murmurlet.app/capsule", "https://murmurlet.app"},
        {"https://murmurlet.app:443/", "https://murmurlet.app"},
        {"http://localhost:3000/capsule?x#y", "http://localhost:3000"},
        {"blob:https://murmurlet.app/x", "https://murmurlet.app"},
        {"vireo://localhost/index.html", "vireo://localhost"},
        {"vireo://localhost:1/", "vireo://localhost:1"},
        {"data:text/html,x", ""},
        {"about:blank", ""},
    };
    for (const auto& [href, origin] : cases) {
        auto url = url::parse(href);
        ASSERT_TRUE(url) << href;
        EXPECT_EQ(page_origin(*url), origin) << href;
    }
}

// Each web view may have a bounded number and size of messages waiting; a
// message past either is refused (nothing stored, nothing evaluated), and
// fetching or dropping the web view's entries makes room.
TEST(ChannelDataQueue, RefusesMessagesPastTheLimitsOfAWebView) {
    const ParkedLimits limits;
    auto queue = std::make_shared<ChannelDataQueue>(limits);
    const ChannelReader other{"other", kOwner.origin};
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < limits.messages; ++i) {
        ids.push_back(queue->push(Bytes(1, 0), kOwner).value());
    }
    auto refused = queue->push(Bytes(1, 0), kOwner);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::over_limit);
    EXPECT_EQ(refused.error().message, too_much_parked_text(limits));
    EXPECT_TRUE(queue->push(Bytes(1, 0), other));

    // Fetched: room for one more.
    EXPECT_TRUE(queue->take(ids.front(), kOwner));
    EXPECT_TRUE(queue->push(Bytes(1, 0), kOwner));
    EXPECT_FALSE(queue->push(Bytes(1, 0), kOwner));

    // Dropped with the web view's document: room for all, and the other web
    // view's message is still there for its reader.
    queue->drop_webview("main");
    EXPECT_EQ(queue->size(), 1u);
    EXPECT_FALSE(queue->take(ids.back(), kOwner));

    // The bytes are bounded too.
    ASSERT_TRUE(queue->push(Bytes(limits.bytes - 1, 0), kOwner));
    EXPECT_FALSE(queue->push(Bytes(2, 0), kOwner));
    EXPECT_TRUE(queue->push(Bytes(1, 0), kOwner));
}

// A channel whose message cannot be parked fails the send and asks the page
// to fetch nothing.
TEST(Channel, AMessageThatCannotBeParkedFailsTheSend) {
    auto queue = std::make_shared<ChannelDataQueue>(ParkedLimits{1, std::size_t{1} << 20});
    Page page;
    Channel channel(page.context(queue), "main", 3, kOwner.origin);
    ASSERT_TRUE(channel.send_bytes(Bytes(2000, 1)));
    const auto refused = channel.send_bytes(Bytes(2000, 2));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, too_much_parked_text(ParkedLimits{1, std::size_t{1} << 20}));
    EXPECT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(queue->size(), 1u);
}

// An abandoned channel sends nothing more, not even its end.
TEST(Channel, AnAbandonedChannelIsSilent) {
    auto queue = std::make_shared<ChannelDataQueue>();
    Page page;
    {
        Channel channel(page.context(queue), "main", 4, kOwner.origin);
        Channel copy = channel;
        ASSERT_TRUE(channel.send(Json(1)));
        copy.abandon();
        EXPECT_FALSE(channel.send(Json(2)));
        EXPECT_FALSE(channel.send_bytes(Bytes(5000, 1)));
    }
    EXPECT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(queue->size(), 0u);
}

}  // namespace
}  // namespace vireo::bridge
