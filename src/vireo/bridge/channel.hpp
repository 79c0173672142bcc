#pragma once
// Channels: a page callback registered without the once flag, through which
// a command sends any number of messages { message, index } and, when it
// lets the channel go, one { end: true, index: <count> }.
//
// Small messages travel inside the script that calls the callback; larger
// ones wait in the application-wide channel data queue until the page
// fetches them with the channel-data fetch command.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "vireo/base/result.hpp"
#include "vireo/bridge/args.hpp"
#include "vireo/bridge/invocation.hpp"
#include "vireo/bridge/script_evaluator.hpp"

namespace vireo::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
// Messages shorter than these go straight into the callback script.
inline constexpr std::size_t kChannelJsonDirectLimit = 8192;
inline constexpr std::size_t kChannelBytesDirectLimit = 1024;

// A pending channel message: JSON text or raw bytes.
struct JsonText {
    std::string text;
};
using ChannelData = std::variant<JsonText, Bytes>;

// Who may fetch a parked message: the page that opened the channel, named by
// its web view and its origin. Identifiers are counted, so anyone could name
// an entry; only its reader gets it.
struct ChannelReader {
    std::string webview_label;
    std::string origin;  // origin of the page, as page_origin writes it
    bool operator==(const ChannelReader&) const = default;
};

// How much one web view may have waiting: a page that reads its channels
// keeps a handful; one that never fetches is refused past this.
struct ParkedLimits {
    std::size_t messages = 1024;
    std::size_t bytes = std::size_t{64} << 20;
};

// The refusal of a message past the web view's limits.
std::string too_much_parked_text(const ParkedLimits& limits);

// Messages waiting for the page to fetch them. Shared by every web view;
// the lock is held for one insertion or removal only.
class ChannelDataQueue {
public:
    explicit ChannelDataQueue(ParkedLimits limits = {}) : limits_(limits) {}

    // Stores `data` for `reader` under a fresh identifier (from a counter
    // that starts at 0 and wraps at 2^32) and returns the identifier; fails
    // (an over_limit error, nothing stored) when the reader's web view would
    // have more waiting than its limits allow.
    Result<std::uint32_t> push(ChannelData data, ChannelReader reader);
    // Removes and returns the entry, when `reader` is the one it was stored
    // for; another reader finds nothing and leaves it in place.
    std::optional<ChannelData> take(std::uint32_t id, const ChannelReader& reader);
    // Drops every entry waiting for a page of the web view: another document
    // has committed there, and none of its scripts knows them.
    void drop_webview(std::string_view webview_label);
    std::size_t size() const;

private:
    struct Entry {
        ChannelData data;
        ChannelReader reader;
    };
    struct Held {
        std::size_t messages = 0;
        std::size_t bytes = 0;
    };
    void forget_locked(const Entry& entry);

    ParkedLimits limits_;
    std::atomic<std::uint32_t> next_id_{0};
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, Entry> entries_;
    // What each web view has waiting, by label.
    std::map<std::string, Held, std::less<>> held_;
};

// What a channel needs of the shell. Its scripts are bound to the origin of
// the page that opened it.
struct ChannelContext {
    BoundScriptEvaluator evaluate;
    std::shared_ptr<ChannelDataQueue> queue;
};

// "__CHANNEL__:<decimal u32>", a leading "+" allowed.
// For a channel inside an argument record: the error is "invalid channel
// string" without the prefix, "invalid channel ID" for a bad number.
Result<std::uint32_t> parse_channel_id(std::string_view text);

// A channel identifier read from inside an argument record (see the
// Decoder below); the command then opens the Channel with its context.
struct ChannelId {
    std::uint32_t value = 0;
    friend bool operator==(ChannelId, ChannelId) = default;
};

// A handle to one channel; copies share the index counter, and the end
// message is sent when the last copy goes. Usable from any thread.
class Channel {
public:
    // `origin` is the origin of the page that opened the channel (as
    // page_origin writes it): only that page gets its messages and may fetch
    // its large ones.
    Channel(ChannelContext context, std::string webview_label, std::uint32_t id,
            std::string origin);

    std::uint32_t id() const;
    const std::string& webview_label() const;

    // Sends JSON text (which must be valid JSON), a JSON value or raw bytes.
    // Fails when the text is not JSON or the script cannot be evaluated.
    Result<void> send_json_text(std::string json);
    Result<void> send(const Json& value);
    Result<void> send_bytes(Bytes bytes);

    // Messages sent so far (failed sends included: each takes an index).
    std::uint32_t sent() const;

    // The document that opened the channel is gone: nothing more goes to
    // the page through any copy, the end message included, and every later
    // send fails.
    void abandon();

private:
    Result<void> send_checked_json(std::string json);
    struct State;
    std::shared_ptr<State> state_;
};

// The top-level channel argument `key` of a command: a JSON string holding a
// channel identifier text. A value that is not a string fails with the
// shared argument failure text; a string of another form with "invalid
// channel value `<string>`, expected a string in the `__CHANNEL__:ID`
// format".
Result<Channel> channel_argument(std::string_view command, const Body& body, std::string_view key,
                                 ChannelContext context, std::string webview_label,
                                 std::string origin);
// The same, bound to the invocation's web view and origin.
Result<Channel> channel_argument(std::string_view command, const Invocation& invocation,
                                 std::string_view key, ChannelContext context);

// The channel-data fetch command: takes the entry named by the channel-id
// header out of the queue.
// Only the page that opened the channel gets its data (`reader`: the web view
// and origin of the fetching invocation); anyone else gets "data not found".
Response fetch_channel_data(const Headers& headers, ChannelDataQueue& queue,
                            const ChannelReader& reader);

// The scripts a channel evaluates (exposed for the tests and the shell), each
// naming the origin of the page that opened the channel (see origin_json).
std::string channel_message_script(std::uint32_t id, std::string_view json, std::uint32_t index,
                                   std::string_view origin);
std::string channel_bytes_script(std::uint32_t id, const Bytes& bytes, std::uint32_t index,
                                 std::string_view origin);
std::string channel_fetch_script(std::uint32_t id, std::uint32_t data_id, std::uint32_t index,
                                 std::string_view origin);
std::string channel_end_script(std::uint32_t id, std::uint32_t count, std::string_view origin);

namespace args {
// A channel inside a record: a string, read by parse_channel_id.
template <>
struct Decoder<ChannelId> {
    static Result<ChannelId> decode(const Json& value) {
        if (!value.is_string()) return invalid_type(value, "a string");
        auto id = parse_channel_id(value.get_ref<const std::string&>());
        if (!id) return std::move(id).error();
        return ChannelId{*id};
    }
};
}  // namespace args

}  // namespace vireo::bridge
