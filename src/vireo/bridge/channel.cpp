#include "vireo/bridge/channel.hpp"

#include <charconv>
#include <utility>

#include "vireo/brand.hpp"
#include "vireo/bridge/callback_script.hpp"
#include "vireo/bridge/json_reader.hpp"
#include "vireo/bridge/text.hpp"

namespace vireo::bridge {

// ---- queue ----

std::uint32_t ChannelDataQueue::push(ChannelData data, ChannelReader reader) {
    std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(id, Entry{std::move(data), std::move(reader)});
    return id;
}

std::optional<ChannelData> ChannelDataQueue::take(std::uint32_t id, const ChannelReader& reader) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end() || !(it->second.reader == reader)) return std::nullopt;
    ChannelData data = std::move(it->second.data);
    entries_.erase(it);
    return data;
}

std::size_t ChannelDataQueue::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// ---- scripts ----

namespace {

std::string object_literal(std::string_view message, std::uint32_t index) {
    std::string out = "{ message: ";
    out += message;
    out += ", index: ";
    out += std::to_string(index);
    out += " }";
    return out;
}

}  // namespace

std::string channel_message_script(std::uint32_t id, std::string_view json, std::uint32_t index) {
    return run_callback_script(id, object_literal(json_expression(json), index));
}

std::string channel_bytes_script(std::uint32_t id, const Bytes& bytes, std::uint32_t index) {
    // The JSON array of the byte values, written straight out.
    std::string array = "new Uint8Array([";
    array.reserve(array.size() + bytes.size() * 4 + 16);
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) array += ',';
        auto end = std::to_chars(digits, digits + sizeof digits, bytes[i]).ptr;
        array.append(digits, end);
    }
    array += "]).buffer";
    return run_callback_script(id, object_literal(array, index));
}

std::string channel_fetch_script(std::uint32_t id, std::uint32_t data_id, std::uint32_t index) {
    // Three numbers in a JSON record: the page's helper does the fetch.
    std::string out = "window.";
    out += brand::kInternals;
    out += ".fetchChannelMessage({\"channel\":";
    out += std::to_string(id);
    out += ",\"data\":";
    out += std::to_string(data_id);
    out += ",\"index\":";
    out += std::to_string(index);
    out += "})";
    return out;
}

std::string channel_end_script(std::uint32_t id, std::uint32_t count) {
    return run_callback_script(id, "{ end: true, index: " + std::to_string(count) + " }");
}

// ---- channel ----

Result<std::uint32_t> parse_channel_id(std::string_view text) {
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
        if (!context.evaluate) return;
        (void)context.evaluate(webview_label, reader.origin,
                               channel_end_script(id, next_index.load()), ScriptDelivery::joined);
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Result<void> deliver_direct(std::string script) {
        return context.evaluate(webview_label, reader.origin, std::move(script),
                                ScriptDelivery::joined);
    }

    // Parks the data and lets the page fetch it; the entry is dropped again
    // when the script cannot run, as nobody could fetch it then.
    Result<void> deliver_parked(ChannelData data, std::uint32_t index) {
        std::uint32_t data_id = context.queue->push(std::move(data), reader);
        auto result =
            context.evaluate(webview_label, reader.origin, channel_fetch_script(id, data_id, index),
                             ScriptDelivery::alone);
        if (!result) context.queue->take(data_id, reader);
        return result;
    }

    ChannelContext context;
    std::string webview_label;
    std::uint32_t id;
    ChannelReader reader;
    std::atomic<std::uint32_t> next_index{0};
};

Channel::Channel(ChannelContext context, std::string webview_label, std::uint32_t id,
                 std::string origin)
    : state_(std::make_shared<State>(std::move(context), std::move(webview_label), id,
                                     std::move(origin))) {}

std::uint32_t Channel::id() const { return state_->id; }
const std::string& Channel::webview_label() const { return state_->webview_label; }
std::uint32_t Channel::sent() const { return state_->next_index.load(); }

Result<void> Channel::send_json_text(std::string json) {
    if (!text::is_json_text(json)) return make_error("channel message is not JSON");
    return send_checked_json(std::move(json));
}

Result<void> Channel::send_checked_json(std::string json) {
    std::uint32_t index = state_->next_index.fetch_add(1);
    if (json.size() < kChannelJsonDirectLimit) {
        return state_->deliver_direct(channel_message_script(state_->id, json, index));
    }
    return state_->deliver_parked(JsonText{std::move(json)}, index);
}

// What the writer makes of a value is JSON already.
Result<void> Channel::send(const Json& value) {
    return send_checked_json(Response::to_text(value));
}

Result<void> Channel::send_bytes(Bytes bytes) {
    std::uint32_t index = state_->next_index.fetch_add(1);
    if (bytes.size() < kChannelBytesDirectLimit) {
        return state_->deliver_direct(channel_bytes_script(state_->id, bytes, index));
    }
    return state_->deliver_parked(std::move(bytes), index);
}

Result<Channel> channel_argument(std::string_view command, const Invocation& invocation,
                                 std::string_view key, ChannelContext context) {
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
    auto data = queue.take(*id, reader);
    if (!data) return Response::error_message("data not found");
    if (auto* json = std::get_if<JsonText>(&*data))
        return Response::ok_json_text(std::move(json->text));
    return Response::ok_bytes(std::get<Bytes>(std::move(*data)));
}

}  // namespace vireo::bridge
