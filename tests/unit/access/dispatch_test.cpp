// Authorize-and-dispatch with the application's real access data and a
// scripted environment: which calls reach which handler, and what every
// refusal answers.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "access_test_support.hpp"
#include "murmurlet/config/main_capability.hpp"
#include "vireo/access/dispatch.hpp"
#include "vireo/brand.hpp"

namespace vireo::access {
namespace {

using bridge::Invocation;
using bridge::Response;

// Counts as local because it shares its origin with the fixture's base URL, although the base has
// a path and this has none. The same host under "http" is refused in the table below, so the
// scheme is part of the comparison.
constexpr std::string_view kProductPage = "https://murmurlet.app";
constexpr std::string_view kOtherPage = "https://example.org";

using test_support::must_parse;

// One group handler that accepts a fixed set of command names and answers
// each accepted call with the command name.
struct FakeGroup {
    std::vector<std::string> accepts;
    std::vector<std::string> calls;  // every command offered to it
    GroupHandler handler;

    // The handler captures this, so a copied or moved group would carry a handler that still
    // points at the old object. The fixture therefore keeps its groups behind unique_ptr and never
    // relocates them.
    explicit FakeGroup(std::vector<std::string> names) : accepts(std::move(names)) {
        handler = [this](std::string_view command, Invocation& invocation) {
            // Recorded before the name is checked, so a command the group turns down still counts
            // as offered.
            calls.emplace_back(command);
            // Returning false without answering tells dispatch that the command is unknown here;
            // dispatch then sends the "not found" text itself.
            if (std::find(accepts.begin(), accepts.end(), command) == accepts.end()) return false;
            invocation.responder.respond(Response::ok(std::string(command)));
            return true;
        };
    }
};

class Dispatch : public ::testing::Test {
protected:
    // Runs before each test. If building the authority fails, the fatal assertion ends the setup
    // and GoogleTest skips the test body, so no test dereferences a null authority.
    void SetUp() override {
        auto built = murmurlet::config::build_authority();
        ASSERT_TRUE(built.ok()) << built.error().message;
        authority = std::move(built).value();
        // What is left out matters as much as what is registered. No "tray" group exists, which
        // gives the group_not_found row, and "webview" lacks internal_toggle_devtools, which gives
        // a command_not_found row.
        groups.emplace("window", std::make_unique<FakeGroup>(
                                     std::vector<std::string>{"set_size", "inner_size"}));
        groups.emplace("webview",
                       std::make_unique<FakeGroup>(std::vector<std::string>{"get_all_webviews"}));
        groups.emplace(std::string(brand::kChannelGroup),
                       std::make_unique<FakeGroup>(std::vector<std::string>{"fetch"}));
    }

    // The callbacks capture the fixture and look things up when called, so a test may replace a
    // handler or erase a group before dispatching and the change is seen. The environment must not
    // outlive the fixture.
    DispatchEnvironment environment() {
        return DispatchEnvironment{
            .authority = *authority,
            .base_url = base,
            .extra_schemes = {},
            .window_of = [this](std::string_view webview) -> std::optional<std::string> {
                // A web view missing from the map, such as "gone", has no window. For ordinary
                // commands that ends in a refusal.
                const auto found = windows.find(std::string(webview));
                if (found == windows.end()) return std::nullopt;
                return found->second;
            },
            .find_group = [this](std::string_view group) -> const GroupHandler* {
                // Null means there is no such group. Otherwise the pointer leads into the
                // FakeGroup itself and stays valid for as long as the group remains in the map.
                const auto found = groups.find(std::string(group));
                return found == groups.end() ? nullptr : &found->second->handler;
            },
            .router =
                [this](Invocation& invocation) {
                    // Commands without the "plugin:" prefix arrive here. Each is recorded before
                    // it is judged, so an unknown one like no_such_command still counts as one
                    // handler call.
                    routed.push_back(invocation.command);
                    if (invocation.command != "resize_window") return false;
                    invocation.responder.respond(Response::ok(nullptr));
                    return true;
                },
        };
    }

    // The defaults describe a call from the product page in web view "main", so a test spells out
    // only what it changes.
    Invocation invocation(std::string command, std::string_view origin = kProductPage,
                          std::string webview = "main") {
        Invocation inv;
        inv.command = std::move(command);
        inv.origin = must_parse(origin);
        inv.webview_label = std::move(webview);
        inv.body = bridge::Json::object();
        // Every answer is appended, so the size of responses shows a missing answer as well as a
        // second one.
        inv.responder =
            bridge::Responder([this](Response r) { responses.push_back(std::move(r)); });
        return inv;
    }

    DispatchOutcome dispatch(Invocation inv) {
        return authorize_and_dispatch(std::move(inv), environment());
    }

    // Counts offers, not successes: the router's calls plus those of every group. Zero therefore
    // proves that a refused call reached no handler at all.
    std::size_t handler_calls() const {
        std::size_t n = routed.size();
        for (const auto& [name, group] : groups) n += group->calls.size();
        return n;
    }

    std::shared_ptr<Authority> authority;
    url::Url base = must_parse("https://murmurlet.app/capsule");
    // web view label -> window label; "side" sits in another window.
    std::map<std::string, std::string> windows = {{"main", "main"}, {"side", "other"}};
    std::map<std::string, std::unique_ptr<FakeGroup>> groups;
    std::vector<std::string> routed;
    std::vector<Response> responses;
};

// Follows one call down each route, a prefixed key to its group and a bare key to the router. The
// group sees "set_size" without its prefix, and the recorded answer is JSON text, hence the quotes
// around the name.
TEST_F(Dispatch, AdmittedCallsReachTheirHandler) {
    EXPECT_EQ(dispatch(invocation("plugin:window|set_size")), DispatchOutcome::handed_over);
    EXPECT_EQ(groups.at("window")->calls, std::vector<std::string>{"set_size"});

    EXPECT_EQ(dispatch(invocation("resize_window")), DispatchOutcome::handed_over);
    EXPECT_EQ(routed, std::vector<std::string>{"resize_window"});

    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0].kind, Response::Kind::ok_json);
    EXPECT_EQ(responses[0].json, "\"set_size\"");
    EXPECT_EQ(responses[1].json, "null");
}

// Each row must give exactly one error answer, the expected outcome and the expected number of
// handler offers. A not_allowed text repeats the whole key, while the not-found texts name only
// the group or the command.
TEST_F(Dispatch, RefusalsAnswerTheirTextAndRunNoHandlerTheyShouldNot) {
    struct Case {
        std::string key;
        std::string_view origin;
        std::string webview;
        DispatchOutcome outcome;
        std::string text;
        std::size_t handler_calls;  // handlers offered the call
    };
    // Access is decided before any lookup: "plugin:log|log" is refused although no log group
    // exists, while "plugin:tray|new" passes and only then finds its group missing. The key is
    // judged whole, so "plugin:window|set_size|extra" is refused even though it would split into
    // the admitted group and command.
    const std::vector<Case> cases = {
        {"plugin:window|close", kProductPage, "main", DispatchOutcome::not_allowed,
         "Command plugin:window|close not allowed by ACL", 0},
        {"plugin:window|inner_size", kOtherPage, "main", DispatchOutcome::not_allowed,
         "Command plugin:window|inner_size not allowed by ACL", 0},
        {"plugin:window|inner_size", kProductPage, "side", DispatchOutcome::not_allowed,
         "Command plugin:window|inner_size not allowed by ACL", 0},
        {"plugin:window|inner_size", kProductPage, "gone", DispatchOutcome::not_allowed,
         "Command plugin:window|inner_size not allowed by ACL", 0},
        {"plugin:window|inner_size", "http://murmurlet.app", "main", DispatchOutcome::not_allowed,
         "Command plugin:window|inner_size not allowed by ACL", 0},
        {"plugin:Window|set_size", kProductPage, "main", DispatchOutcome::not_allowed,
         "Command plugin:Window|set_size not allowed by ACL", 0},
        {"plugin:log|log", kProductPage, "main", DispatchOutcome::not_allowed,
         "Command plugin:log|log not allowed by ACL", 0},
        {"plugin:window", kProductPage, "main", DispatchOutcome::not_allowed,
         "Command plugin:window not allowed by ACL", 0},
        {"plugin:window|set_size|extra", kProductPage, "main", DispatchOutcome::not_allowed,
         "Command plugin:window|set_size|extra not allowed by ACL", 0},
        {"resize_window", kOtherPage, "main", DispatchOutcome::not_allowed,
         "Command resize_window not allowed by ACL", 0},
        {"resize_window", kProductPage, "side", DispatchOutcome::not_allowed,
         "Command resize_window not allowed by ACL", 0},
        {"resize_window", kProductPage, "gone", DispatchOutcome::not_allowed,
         "Command resize_window not allowed by ACL", 0},
        {"plugin:tray|new", kProductPage, "main", DispatchOutcome::group_not_found,
         "plugin tray not found", 0},
        {"plugin:webview|internal_toggle_devtools", kProductPage, "main",
         DispatchOutcome::command_not_found, "Command internal_toggle_devtools not found", 1},
        {"no_such_command", kProductPage, "main", DispatchOutcome::command_not_found,
         "Command no_such_command not found", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " from " + std::string(c.origin) + " in " + c.webview);
        // Rows share one fixture, so answers and recorded calls are cleared first; otherwise the
        // counts below would include earlier rows.
        responses.clear();
        routed.clear();
        for (auto& [name, group] : groups) group->calls.clear();

        EXPECT_EQ(dispatch(invocation(c.key, c.origin, c.webview)), c.outcome);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].kind, Response::Kind::error);
        // The answer holds a JSON string, so the expected text goes through the same encoder to
        // get its quotes and escapes.
        EXPECT_EQ(responses[0].json, bridge::Json(c.text).dump());
        EXPECT_EQ(handler_calls(), c.handler_calls);
    }
}

// The senders include three that the previous table shows being refused for ordinary commands:
// another origin, another window and a web view with no window. All four calls must arrive and be
// answered.
TEST_F(Dispatch, ChannelFetchIsNeverRefusedByTheAccessTables) {
    const std::string fetch(brand::kChannelFetchCommand);
    // From a remote page, from another window, from a web view that is gone:
    // all reach the channel group.
    const std::vector<std::pair<std::string_view, std::string>> senders = {{kProductPage, "main"},
                                                                           {kOtherPage, "main"},
                                                                           {kProductPage, "side"},
                                                                           {kProductPage, "gone"}};
    for (const auto& [origin, webview] : senders) {
        EXPECT_EQ(dispatch(invocation(fetch, origin, webview)), DispatchOutcome::handed_over);
    }
    EXPECT_EQ(groups.at(std::string(brand::kChannelGroup))->calls.size(), senders.size());
    ASSERT_EQ(responses.size(), senders.size());
    for (const Response& r : responses) EXPECT_EQ(r.json, "\"fetch\"");

    // Only that exact key is exempt.
    responses.clear();
    // Splitting this key would give the same group and command as the real fetch, so the refusal
    // shows that the exemption compares the full key. The next line shows that it also minds case.
    EXPECT_EQ(dispatch(invocation(fetch + "|more")), DispatchOutcome::not_allowed);
    EXPECT_EQ(dispatch(invocation("plugin:__VIREO_CHANNEL__|Fetch")), DispatchOutcome::not_allowed);
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0].json,
              bridge::Json("Command " + fetch + "|more not allowed by ACL").dump());
}

// What a transport decides from a call's headers, before its body, is the
// access decision dispatch makes afterwards, with the same text: every key,
// page and web view of the table below gets the same refusal (or none) from
// both, except the channel data fetch, which the headers refuse only for a
// page whose origin nothing admits in that web view.
TEST_F(Dispatch, TheDecisionBeforeTheBodyIsTheOneDispatchMakes) {
    const std::string fetch(brand::kChannelFetchCommand);
    // The keys mix admitted commands, refused ones, and two that pass access but fail later for
    // want of a group or a handler, so both branches of the comparison below are exercised.
    const std::vector<std::string> keys = {"plugin:window|set_size",
                                           "plugin:window|close",
                                           "plugin:webview|get_all_webviews",
                                           "plugin:log|log",
                                           "resize_window",
                                           "no_such_command",
                                           "plugin:tray|new",
                                           fetch,
                                           fetch + "|more"};
    const std::vector<std::string_view> origins = {kProductPage, kOtherPage, "http://murmurlet.app",
                                                   "vireo://localhost"};
    const std::vector<std::string> webviews = {"main", "side", "gone"};
    // Used for the questions asked ahead of the body. dispatch() builds its own environment, but
    // both read the same fixture state, so their decisions can be compared.
    const auto env = environment();
    int refusals = 0;
    for (const auto& key : keys) {
        for (const auto origin : origins) {
            for (const auto& webview : webviews) {
                SCOPED_TRACE(key + " from " + std::string(origin) + " in " + webview);
                responses.clear();
                const auto before = refusal_before_body(key, must_parse(origin), webview, env);
                const bool admitted = origin_admitted(must_parse(origin), webview, env);
                if (key == fetch) {
                    // The fetch is compared with the origin check and not with dispatch, which
                    // exempts this key and would hand it over even for a page that is refused
                    // here.
                    EXPECT_EQ(before.has_value(), !admitted);
                    continue;
                }
                const DispatchOutcome outcome = dispatch(invocation(key, origin, webview));
                ASSERT_EQ(responses.size(), 1u);
                // Only not_allowed is an access refusal. A missing group or an unknown command is
                // found out later, so for those the early decision must be empty.
                if (outcome == DispatchOutcome::not_allowed) {
                    ++refusals;
                    ASSERT_TRUE(before.has_value());
                    EXPECT_EQ(bridge::Json(*before).dump(), responses[0].json);
                    EXPECT_EQ(*before, "Command " + key + " not allowed by ACL");
                } else {
                    // GoogleTest evaluates the streamed value only when the expectation fails,
                    // that is, when there is a refusal to print; an empty optional is not
                    // dereferenced.
                    EXPECT_FALSE(before.has_value()) << *before;
                    // Holds in one direction only: a call that passes needs an admitted origin,
                    // but an admitted origin can still be refused a particular command.
                    EXPECT_TRUE(admitted);
                }
            }
        }
    }
    // Guards against an empty success: if nothing were refused, the comparison of texts above
    // would never have run.
    EXPECT_GT(refusals, 0);
    // The product's pages are admitted wherever they are; another origin,
    // with no remote entry in the application's tables, nowhere.
    EXPECT_TRUE(origin_admitted(must_parse(kProductPage), "side", env));
    EXPECT_FALSE(origin_admitted(must_parse(kOtherPage), "main", env));
    EXPECT_EQ(refusal_before_body(fetch, must_parse(kOtherPage), "main", env),
              "Command " + fetch + " not allowed by ACL");
    // The web view has no window, yet the fetch passes, because for this key only the page's
    // origin is weighed.
    EXPECT_EQ(refusal_before_body(fetch, must_parse(kProductPage), "gone", env), std::nullopt);
}

// The exemption covers the access check alone. The call still needs its group, and once that is
// erased the lookup yields null and the sender gets the not-found text.
TEST_F(Dispatch, ChannelFetchWithoutItsGroupIsAGroupNotFound) {
    groups.erase(std::string(brand::kChannelGroup));
    EXPECT_EQ(dispatch(invocation(std::string(brand::kChannelFetchCommand))),
              DispatchOutcome::group_not_found);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].json, bridge::Json("plugin __VIREO_CHANNEL__ not found").dump());
}

TEST_F(Dispatch, AHandlerMayAnswerLaterAndOnlyItsAnswerCounts) {
    Invocation kept;
    // Moving the invocation out takes the responder along, so the answer can be given after
    // dispatch has returned. Returning true claims the call, and dispatch must then send nothing
    // of its own.
    groups.at("window")->handler = [&kept](std::string_view, Invocation& invocation) {
        kept = std::move(invocation);
        return true;
    };
    EXPECT_EQ(dispatch(invocation("plugin:window|set_size")), DispatchOutcome::handed_over);
    EXPECT_TRUE(responses.empty());
    EXPECT_EQ(kept.command, "plugin:window|set_size");
    kept.responder.respond(Response::ok(1));
    // The responder honours its first answer only, so this 2 is dropped and the single recorded
    // response stays "1".
    kept.responder.respond(Response::ok(2));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].json, "1");
}

TEST_F(Dispatch, AThrowingHandlerIsAnsweredWithItsText) {
    // The explicit return type is needed: a lambda that only throws would be deduced as returning
    // void, which does not fit a handler that must return bool.
    groups.at("window")->handler = [](std::string_view, Invocation&) -> bool {
        throw std::runtime_error("window went away");
    };
    dispatch(invocation("plugin:window|inner_size"));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].kind, Response::Kind::error);
    EXPECT_EQ(responses[0].json, "\"window went away\"");
}

// Two probes, one inside the window lookup and one inside the handler, ask whether the lock is
// free. It must be taken during the first, so the window and the access tables are judged
// together, and released by the second, so a handler may use the authority without deadlock.
TEST_F(Dispatch, WindowIsReadUnderTheAuthorityLockAndHandlersRunAfterIt) {
    // Whether another thread could take the authority's lock right now,
    // without waiting for it.
    auto free_elsewhere = [this] {
        // The question needs a thread of its own, since the calling thread may be the one holding
        // the lock. The async policy guarantees one; a deferred task would run on the caller
        // inside get(). A lock gained here is a temporary and is released at once.
        return std::async(std::launch::async, [this] { return authority->try_lock().has_value(); })
            .get();
    };
    // Starts empty, so a callback that never ran is told apart from one that saw the lock taken.
    std::optional<bool> free_while_reading;
    DispatchEnvironment env = environment();
    env.window_of = [&](std::string_view) -> std::optional<std::string> {
        free_while_reading = free_elsewhere();
        return "main";
    };
    std::optional<bool> free_while_handling;
    groups.at("window")->handler = [&](std::string_view, Invocation& invocation) {
        free_while_handling = free_elsewhere();
        invocation.responder.respond(Response::ok(nullptr));
        return true;
    };
    // Called directly because the dispatch() helper would build a fresh environment and lose the
    // replaced window_of.
    EXPECT_EQ(authorize_and_dispatch(invocation("plugin:window|set_size"), env),
              DispatchOutcome::handed_over);
    EXPECT_EQ(free_while_reading, std::optional<bool>(false));
    EXPECT_EQ(free_while_handling, std::optional<bool>(true));
}

// After "plugin:" the group runs to the first "|" and the command to the next one, so
// "plugin:window|set_size|extra|more" gives "window" and "set_size" and drops the rest. Missing
// parts come back empty, and a key without the exact lower-case prefix is returned whole as the
// command.
TEST(SplitCommandKey, PrefixedAndBareKeys) {
    struct Case {
        std::string_view key;
        bool prefixed;
        std::string_view group;
        std::string_view command;
    };
    const Case cases[] = {
        {"plugin:window|set_size", true, "window", "set_size"},
        {"plugin:window", true, "window", ""},
        {"plugin:window|set_size|extra|more", true, "window", "set_size"},
        {"plugin:|x", true, "", "x"},
        {"plugin:", true, "", ""},
        {"resize_window", false, "", "resize_window"},
        {"Plugin:window|set_size", false, "", "Plugin:window|set_size"},
    };
    for (const Case& c : cases) {
        const SplitKey split = split_command_key(c.key);
        EXPECT_EQ(split.prefixed, c.prefixed) << c.key;
        EXPECT_EQ(split.group, c.group) << c.key;
        EXPECT_EQ(split.command, c.command) << c.key;
    }
}

// A burst of wrong-key calls writes one line, not one per call: the first
// at once, the rest counted into the next line a second or more later.
}  // namespace
}  // namespace vireo::access
