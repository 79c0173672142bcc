#pragma once
// Requests on the application's custom URL schemes and their answers, as the
// platform hands them over and takes them back: one shape for the backends,
// the transports and the application scheme alike.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vireo/base/result.hpp"

namespace vireo::bridge {

using Bytes = std::vector<std::uint8_t>;

// Request headers in arrival order. Lookup ignores ASCII case.
class Headers {
public:
    using Entry = std::pair<std::string, std::string>;
    Headers() = default;
    Headers(std::initializer_list<Entry> entries) : entries_(entries) {}

    void add(std::string name, std::string value) {
        entries_.emplace_back(std::move(name), std::move(value));
    }
    const std::string* find(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// Reads up to `size` bytes of a request body into `into`; 0 at its end.
// Fails when the body cannot be read. Main thread only, while the request is
// being handled.
using BodyReader = std::function<Result<std::size_t>(std::uint8_t* into, std::size_t size)>;

struct HttpRequest {
    std::string method;
    std::string uri;
    std::string path;  // as the engine gives it: percent-encoded, no query
    Headers headers;
    // A backend leaves the body unread until the handler asks for it, as far
    // as it asks; `body` holds it when there is no reader.
    BodyReader read_body;
    Bytes body;
};

struct HttpAnswer {
    int status = 200;
    // Content-Type included.
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;

    // The first header of that name, ignoring ASCII case.
    const std::string* header(std::string_view name) const;
    std::string_view body_text() const {
        return {reinterpret_cast<const char*>(body.data()), body.size()};
    }
};

// Takes the answer of one request, once, from any thread; the backend sends
// it on the main thread.
using HttpResponder = std::function<void(HttpAnswer)>;

}  // namespace vireo::bridge
