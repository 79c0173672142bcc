#pragma once
// One call from the page, as both transports hand it to authorization and
// dispatch, and the one-shot responder that answers it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vireo/bridge/http.hpp"
#include "vireo/url/url.hpp"

namespace vireo::bridge {

using Json = nlohmann::json;

// A call's payload: a JSON value or raw bytes. The value is held behind a
// pointer, so that this header needs only JSON's forward declarations; a
// default payload is JSON null.
class Body {
public:
    Body();
    Body(Json value);   // NOLINT(google-explicit-constructor): a payload is its value
    Body(Bytes bytes);  // NOLINT(google-explicit-constructor)
    Body(const Body& other);
    Body(Body&& other) noexcept;
    Body& operator=(const Body& other);
    Body& operator=(Body&& other) noexcept;
    ~Body();

    // The JSON value, or null for a bytes payload.
    const Json* json() const;
    Json* json();
    // The bytes, or null for a JSON payload.
    const Bytes* bytes() const { return is_bytes_ ? &bytes_ : nullptr; }
    Bytes* bytes() { return is_bytes_ ? &bytes_ : nullptr; }

    bool operator==(const Body& other) const;

private:
    std::unique_ptr<Json> json_;  // null for JSON null
    Bytes bytes_;
    bool is_bytes_ = false;
};

// What a handler answers: success with JSON text, success with raw bytes, or
// failure with a JSON value (its JSON text is stored).
struct Response {
    enum class Kind { ok_json, ok_bytes, error };
    Kind kind = Kind::ok_json;
    std::string json;  // `ok_json` and `error`: JSON text
    Bytes bytes;       // `ok_bytes`

    // Text that is not UTF-8 inside a value is written as U+FFFD rather
    // than failing the answer.
    static std::string to_text(const Json& value);
    static std::string to_text(const nlohmann::ordered_json& value);

    static Response ok(const Json& value);
    static Response ok_json_text(std::string text) { return {Kind::ok_json, std::move(text), {}}; }
    static Response ok_bytes(Bytes data) { return {Kind::ok_bytes, {}, std::move(data)}; }
    static Response error(const Json& value);
    // Failure whose value is a JSON string holding `message`.
    static Response error_message(std::string_view message);
};

// Takes exactly one response, from any thread; a later one is ignored. This
// is the one answer-exactly-once guard of a call's whole way: copies share
// one state, and when the last copy goes with no response given, the
// response set with if_dropped goes out. With none set, nothing is sent: a
// transport drops a call unanswered on purpose only before it has one.
class Responder {
public:
    using Sink = std::function<void(Response)>;
    Responder() = default;
    explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void respond(Response response) const {
        if (state_) state_->send(std::move(response));
    }
    bool used() const { return state_ && state_->used.load(); }
    // What goes out if every copy is let go unanswered; replaces what was
    // set before.
    void if_dropped(Response response) const {
        if (!state_) return;
        const std::lock_guard lock(state_->mutex);
        state_->dropped = std::move(response);
    }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        // The last copy is gone: no other thread can be setting `dropped`.
        ~State() {
            if (dropped) send(std::move(*dropped));
        }
        void send(Response response) {
            if (used.exchange(true)) return;
            auto taken = std::move(sink);
            if (taken) taken(std::move(response));
        }
        Sink sink;
        std::atomic<bool> used{false};
        std::mutex mutex;
        std::optional<Response> dropped;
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
