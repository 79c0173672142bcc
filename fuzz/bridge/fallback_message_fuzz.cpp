// Fuzzes the fallback message parse. Whatever the page posts, the outcome is
// an Invocation or a console script whose argument is one JSON string, and
// an accepted message's headers are valid HTTP headers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vireo/bridge/fallback.hpp"
#include "vireo/bridge/text.hpp"

namespace {

using namespace vireo::bridge;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto outcome = handle_fallback_message(input, "https://murmurlet.app/capsule", WebViewState::alive);

    if (auto* script = std::get_if<FallbackScript>(&outcome)) {
        constexpr std::string_view open = "console.error(";
        std::string_view text = script->script;
        check(text.substr(0, open.size()) == open && text.back() == ')');
        text.remove_prefix(open.size());
        text.remove_suffix(1);
        Json argument = Json::parse(text, nullptr, false);
        check(argument.is_string());
        check(argument.get_ref<const std::string&>().rfind("JSON error: ", 0) == 0);
        return 0;
    }
    check(std::holds_alternative<Invocation>(outcome));
    const Invocation& invocation = std::get<Invocation>(outcome);
    for (const auto& [name, value] : invocation.headers.entries()) {
        check(text::is_http_header_name(name) && text::is_http_header_value(value));
    }
    // The answers of this transport are scripts built from JSON.
    (void)fallback_answer_script(Response::ok(std::get<Json>(invocation.body)), invocation.callback,
                                 invocation.error);
    return 0;
}
