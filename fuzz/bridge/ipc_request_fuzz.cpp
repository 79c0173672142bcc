// Fuzzes the ipc scheme request parse. The input is read as a request:
//   line 1: the path; then "Name: value" header lines; an empty line; the
//   body (every byte after it).
// Whatever the bytes, the parse must end in an Invocation or an error text,
// the command key must be UTF-8, and every answer must carry the
// access-control headers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "vireo/bridge/ipc_request.hpp"
#include "vireo/bridge/media_type.hpp"
#include "vireo/bridge/text.hpp"

namespace {

using namespace vireo::bridge;

void check(bool condition) {
    if (!condition) std::abort();
}

HttpRequest read_request(std::string_view input) {
    HttpRequest request;
    request.method = "POST";
    auto next_line = [&]() {
        std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        return line;
    };
    request.path = std::string(next_line());
    while (!input.empty()) {
        std::string_view line = next_line();
        if (line.empty()) break;
        std::size_t colon = line.find(':');
        std::string_view name = line.substr(0, colon);
        std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.add(std::string(name), std::string(value));
    }
    request.body.assign(input.begin(), input.end());
    return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // The media type reader on its own: what it accepts must read back the
    // same from its own serialisation.
    if (auto type = parse_media_type(input)) {
        auto again = parse_media_type(type->to_string());
        check(again.has_value());
        check(again->to_string() == type->to_string());
    }

    // The request's own key, when it has one, so that the parse goes on to
    // the body; without one the key cannot match.
    HttpRequest request = read_request(input);
    const std::string* own_key = request.headers.find("Vireo-Invoke-Key");
    const std::string key = own_key ? *own_key : std::string();
    auto outcome = handle_ipc_request(std::move(request), WebViewState::alive, key);
    if (std::holds_alternative<IpcDropped>(outcome)) return 0;
    if (auto* answer = std::get_if<HttpAnswer>(&outcome)) {
        check(answer->status == 500 || answer->status == 413);
        check(answer->header("Access-Control-Allow-Origin") != nullptr);
        return 0;
    }
    const Invocation& invocation = std::get<Invocation>(outcome);
    check(text::utf8_lossy(invocation.command) == invocation.command);
    if (const Json* body = invocation.body.json()) {
        HttpAnswer answer = answer_for(Response::ok(*body));
        check(answer.status == 200);
    }
    return 0;
}
