/*
 * Delivers a command's messages to a page callback, and holds those too large for a script until
 * the page asks for them. A send takes the next index, then evaluates either a script containing
 * the message or one naming an entry just pushed into the queue; the page's request for that entry
 * ends in fetch_channel_data, which takes it out. The same label and origin address the scripts
 * and decide who may take an entry. The queue keeps a tally per web view beside its entries, and
 * both change under one mutex.
 */
#include "vireo/bridge/channel.hpp"

#include <charconv>
#include <utility>
#include <vector>

#include "vireo/brand.hpp"
#include "vireo/bridge/callback_script.hpp"
#include "vireo/bridge/json_reader.hpp"
#include "vireo/bridge/text.hpp"

namespace vireo::bridge {

// ---- queue ----

namespace {

std::size_t size_of(const ChannelData& data) {
    if (const auto* json = std::get_if<JsonText>(&data)) return json->text.size();
    return std::get<Bytes>(data).size();
}

}  // namespace

std::string too_much_parked_text(const ParkedLimits& limits) {
    return "a web view may have at most " + std::to_string(limits.messages) +
           " channel messages (" + std::to_string(limits.bytes) +
           " bytes) waiting to be fetched; the message was not sent";
}

// Checks the limits and stores under one lock, so two threads cannot both use the last free place
// of a web view.
Result<std::uint32_t> ChannelDataQueue::push(ChannelData data, ChannelReader reader) {
    const std::size_t bytes = size_of(data);
    std::lock_guard lock(mutex_);
    Held& held = held_[reader.webview_label];
    // held.bytes never exceeds limits_.bytes, so the subtraction cannot wrap, whereas adding a
    // huge size to held.bytes could. With a limit of 100 and 90 held, 10 more bytes are accepted
    // and 11 refused.
    if (held.messages >= limits_.messages || bytes > limits_.bytes - held.bytes) {
        // The lookup above creates a record for a label not seen before. A first message that is
        // too big by itself must not leave an empty one: a label has a record just while it has
        // entries.
        if (held.messages == 0) held_.erase(reader.webview_label);
        return make_error(too_much_parked_text(limits_), ErrorKind::over_limit);
    }
    // Counted before a replaced entry is forgotten: if that entry was the last one of the same web
    // view, forget_locked would otherwise erase the record that `held` refers to.
    ++held.messages;
    held.bytes += bytes;
    std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
    // A counter that came round replaces what waited under the same id.
    if (auto old = entries_.find(id); old != entries_.end()) {
        // The replaced entry may belong to another web view, so the tally to reduce is found by
        // the entry's own label.
        forget_locked(old->second);
        entries_.erase(old);
    }
    entries_.emplace(id, Entry{std::move(data), std::move(reader)});
    return id;
}

// The caller holds mutex_ and has not yet moved the entry's data out, because its size is read
// again here to undo what push added.
void ChannelDataQueue::forget_locked(const Entry& entry) {
    auto held = held_.find(entry.reader.webview_label);
    if (held == held_.end()) return;
    held->second.messages -= 1;
    held->second.bytes -= size_of(entry.data);
    if (held->second.messages == 0) held_.erase(held);
}

// An unknown identifier and a wrong reader give the same empty result, so the caller cannot tell
// whether the entry exists.
std::optional<ChannelData> ChannelDataQueue::take(std::uint32_t id, const ChannelReader& reader) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end() || !(it->second.reader == reader)) return std::nullopt;
    forget_locked(it->second);
    ChannelData data = std::move(it->second.data);
    entries_.erase(it);
    return data;
}

void ChannelDataQueue::drop_webview(std::string_view webview_label) {
    std::vector<Entry> gone;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.reader.webview_label != webview_label) {
                ++it;
                continue;
            }
            gone.push_back(std::move(it->second));
            it = entries_.erase(it);
        }
        // The whole record goes at once, since no entry of this label is left to count.
        if (auto held = held_.find(webview_label); held != held_.end()) held_.erase(held);
    }
    // `gone` frees the data here, outside the lock.
}

std::size_t ChannelDataQueue::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// ---- scripts ----

namespace {

// `message` is pasted in unquoted, so it must already be a script expression: `[1,2]` with index 3
// gives `{ message: [1,2], index: 3 }`.
std::string object_literal(std::string_view message, std::uint32_t index) {
    std::string out = "{ message: ";
    out += message;
    out += ", index: ";
    out += std::to_string(index);
    out += " }";
    return out;
}

}  // namespace

std::string channel_message_script(std::uint32_t id, std::string_view json, std::uint32_t index,
                                   std::string_view origin) {
    return run_callback_script(id, object_literal(json_expression(json), index), origin);
}

std::string channel_bytes_script(std::uint32_t id, const Bytes& bytes, std::uint32_t index,
                                 std::string_view origin) {
    // The JSON array of the byte values, written straight out.
    std::string array = "new Uint8Array([";
    // A byte takes at most four characters, three digits and a comma; the extra 16 cover the
    // closing text. The bytes 0 and 255 become `new Uint8Array([0,255]).buffer`.
    array.reserve(array.size() + bytes.size() * 4 + 16);
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) array += ',';
        auto end = std::to_chars(digits, digits + sizeof digits, bytes[i]).ptr;
        array.append(digits, end);
    }
    array += "]).buffer";
    return run_callback_script(id, object_literal(array, index), origin);
}

std::string channel_fetch_script(std::uint32_t id, std::uint32_t data_id, std::uint32_t index,
                                 std::string_view origin) {
    // Three numbers and the origin in a JSON record: the page's helper does
    // the fetch.
    std::string out = "window.";
    out += brand::kInternals;
    out += ".fetchChannelMessage({\"channel\":";
    out += std::to_string(id);
    out += ",\"data\":";
    out += std::to_string(data_id);
    out += ",\"index\":";
    out += std::to_string(index);
    out += ",\"origin\":";
    out += origin_json(origin);
    out += "})";
    return out;
}

// The count is also one past the last index: after messages 0, 1 and 2 the end message carries 3.
std::string channel_end_script(std::uint32_t id, std::uint32_t count, std::string_view origin) {
    return run_callback_script(id, "{ end: true, index: " + std::to_string(count) + " }", origin);
}

// ---- channel ----

Result<std::uint32_t> parse_channel_id(std::string_view text) {
    // substr shortens its count to what is there, so a text shorter than the prefix compares
    // unequal instead of throwing. Past this test the second substr starts within the text or at
    // its end.
    if (text.substr(0, kChannelPrefix.size()) != kChannelPrefix)
        return make_error("invalid channel string");
    auto id = text::parse_u32(text.substr(kChannelPrefix.size()));
    if (!id) return make_error("invalid channel ID");
    return *id;
}

struct Channel::State {
    State(ChannelContext c, std::string label, std::uint32_t channel_id, std::string origin)
        : context(std::move(c)),
          webview_label(std::move(label)),
          id(channel_id),
          reader{webview_label, std::move(origin)} {}

    // The channel is released: tell the page how many messages there were.
    ~State() {
        // Runs when the last copy of the Channel has gone, so no send is still in progress and
        // next_index is final. A failure is dropped because no caller is left to receive it.
        if (!context.evaluate || abandoned.load()) return;
        (void)context.evaluate(webview_label, reader.origin,
                               channel_end_script(id, next_index.load(), reader.origin),
                               ScriptDelivery::joined);
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Result<void> deliver_direct(std::string script) {
        if (abandoned.load()) return gone();
        return context.evaluate(webview_label, reader.origin, std::move(script),
                                ScriptDelivery::joined);
    }

    // Parks the data and lets the page fetch it; the entry is dropped again
    // when the script cannot run, as nobody could fetch it then.
    Result<void> deliver_parked(ChannelData data, std::uint32_t index) {
        // Tested before parking, so that a channel already abandoned adds nothing to its web
        // view's tally.
        if (abandoned.load()) return gone();
        // Parked before the script is evaluated: the script needs the identifier, and the page may
        // fetch as soon as it runs.
        auto parked = context.queue->push(std::move(data), reader);
        if (!parked) return parked.error();
        const std::uint32_t data_id = *parked;
        auto result = context.evaluate(webview_label, reader.origin,
                                       channel_fetch_script(id, data_id, index, reader.origin),
                                       ScriptDelivery::alone);
        // Also gives the web view back its share of the limits. If the entry has already gone,
        // take finds nothing and changes nothing.
        if (!result) context.queue->take(data_id, reader);
        return result;
    }

    ChannelContext context;
    // Must stay declared before `reader`, which copies it: members are initialised in declaration
    // order.
    std::string webview_label;
    std::uint32_t id;
    ChannelReader reader;
    std::atomic<std::uint32_t> next_index{0};
    std::atomic<bool> abandoned{false};

    static Error gone() { return make_error("the page of this channel is gone"); }
};

Channel::Channel(ChannelContext context, std::string webview_label, std::uint32_t id,
                 std::string origin)
    : state_(std::make_shared<State>(std::move(context), std::move(webview_label), id,
                                     std::move(origin))) {}

std::uint32_t Channel::id() const { return state_->id; }
const std::string& Channel::webview_label() const { return state_->webview_label; }
std::uint32_t Channel::sent() const { return state_->next_index.load(); }
// Sets the flag shared by all copies and nothing more; entries already parked stay until they are
// taken or drop_webview removes them.
void Channel::abandon() { state_->abandoned.store(true); }

Result<void> Channel::send_json_text(std::string json) {
    // The text becomes part of a script, where anything other than JSON could run as code.
    // Refusing it here takes no index, so sent() does not count it.
    if (!text::is_json_text(json)) return make_error("channel message is not JSON");
    return send_checked_json(std::move(json));
}

Result<void> Channel::send_checked_json(std::string json) {
    // One atomic step gives concurrent senders different indexes. The index is not returned if
    // delivery fails.
    std::uint32_t index = state_->next_index.fetch_add(1);
    // 8191 bytes still travel in the script, 8192 are parked.
    if (json.size() < kChannelJsonDirectLimit) {
        return state_->deliver_direct(
            channel_message_script(state_->id, json, index, state_->reader.origin));
    }
    return state_->deliver_parked(JsonText{std::move(json)}, index);
}

// What the writer makes of a value is JSON already.
Result<void> Channel::send(const Json& value) {
    return send_checked_json(Response::to_text(value));
}

Result<void> Channel::send_bytes(Bytes bytes) {
    std::uint32_t index = state_->next_index.fetch_add(1);
    // Bytes grow when written as decimal numbers: the largest direct message, 1023 bytes, can take
    // 4091 characters of digits and commas.
    if (bytes.size() < kChannelBytesDirectLimit) {
        return state_->deliver_direct(
            channel_bytes_script(state_->id, bytes, index, state_->reader.origin));
    }
    return state_->deliver_parked(std::move(bytes), index);
}

Result<Channel> channel_argument(std::string_view command, const Invocation& invocation,
                                 std::string_view key, ChannelContext context) {
    // page_origin must supply the origin here, because a later fetch is matched by comparing
    // origin strings exactly.
    return channel_argument(command, invocation.body, key, std::move(context),
                            invocation.webview_label, page_origin(invocation.origin));
}

Result<Channel> channel_argument(std::string_view command, const Body& body, std::string_view key,
                                 ChannelContext context, std::string webview_label,
                                 std::string origin) {
    auto text = args::get<std::string>(command, body, key);
    if (!text) return std::move(text).error();
    auto id = parse_channel_id(*text);
    if (!id) {
        // Replaces the parser's own error with one that quotes the received text.
        return make_error("invalid channel value `" + *text + "`, expected a string in the `" +
                          std::string(kChannelPrefix) + "ID` format");
    }
    return Channel(std::move(context), std::move(webview_label), *id, std::move(origin));
}

Response fetch_channel_data(const Headers& headers, ChannelDataQueue& queue,
                            const ChannelReader& reader) {
    const std::string* header = headers.find(brand::kChannelIdHeader);
    std::optional<std::uint32_t> id;
    if (header != nullptr && text::is_visible_ascii(*header)) id = text::parse_u32(*header);
    if (!id) return Response::error_message("missing channel id header");
    // Taking removes the entry, so a second fetch with the same identifier gets "data not found".
    auto data = queue.take(*id, reader);
    if (!data) return Response::error_message("data not found");
    if (auto* json = std::get_if<JsonText>(&*data))
        return Response::ok_json_text(std::move(json->text));
    return Response::ok_bytes(std::get<Bytes>(std::move(*data)));
}

}  // namespace vireo::bridge
