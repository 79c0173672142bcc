#pragma once
// One call from the page, as both transports hand it to authorization and
// dispatch, and the one-shot responder that answers it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/bridge/http.hpp"
#include "vireo/url/url.hpp"

namespace vireo::bridge {

using Json = nlohmann::json;

// A JSON value or raw bytes.
using Body = std::variant<Json, Bytes>;

// What a handler answers: success with JSON text, success with raw bytes, or
// failure with a JSON value (its JSON text is stored).
struct Response {
    enum class Kind { ok_json, ok_bytes, error };
    Kind kind = Kind::ok_json;
    std::string json;  // `ok_json` and `error`: JSON text
    Bytes bytes;       // `ok_bytes`

    // Text that is not UTF-8 inside a value is written as U+FFFD rather
    // than failing the answer.
    template <class AnyJson = Json>
    static std::string to_text(const AnyJson& value) {
        return value.dump(-1, ' ', false, AnyJson::error_handler_t::replace);
    }

    static Response ok(const Json& value) { return {Kind::ok_json, to_text(value), {}}; }
    static Response ok_json_text(std::string text) { return {Kind::ok_json, std::move(text), {}}; }
    static Response ok_bytes(Bytes data) { return {Kind::ok_bytes, {}, std::move(data)}; }
    static Response error(const Json& value) { return {Kind::error, to_text(value), {}}; }
    // Failure whose value is a JSON string holding `message`.
    static Response error_message(std::string_view message) {
        return error(Json(std::string(message)));
    }
};

// Takes exactly one response. Usable from any thread; a second response is
// ignored. Dropping a responder unused sends nothing: the page's call stays
// pending, as the bridge has no timeout.
class Responder {
public:
    using Sink = std::function<void(Response)>;
    Responder() = default;
    explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void respond(Response response) const {
        if (!state_ || state_->used.exchange(true)) return;
        auto sink = std::move(state_->sink);
        if (sink) sink(std::move(response));
    }
    bool used() const { return state_ && state_->used.load(); }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic<bool> used{false};
    };
    std::shared_ptr<State> state_;
};

struct Invocation {
    std::string command;         // command key, e.g. "plugin:window|set_size"
    std::uint32_t callback = 0;  // success callback identifier
    std::uint32_t error = 0;     // failure callback identifier
    url::Url origin;             // origin URL of the calling page
    Body body;                   // payload
    Headers headers;
    std::string invoke_key;
    std::string webview_label;  // the web view that received the call
    Responder responder;
};

}  // namespace vireo::bridge
