// Fuzzes the fallback message parse. Whatever the page posts, the outcome is
// an Invocation or a console script whose argument is one JSON string,
// followed by nothing or by the refusal of the call with the same message;
// an accepted message's headers are valid HTTP headers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vireo/bridge/callback_script.hpp"
#include "vireo/bridge/fallback.hpp"
#include "vireo/bridge/text.hpp"

namespace {

using namespace vireo::bridge;

void check(bool condition) {
    if (!condition) std::abort();
}

// The length of the JSON string literal at the start of `text` (0 if none).
std::size_t json_string_length(std::string_view text) {
    if (text.empty() || text[0] != '"') return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return 0;
}

constexpr std::string_view kSender = "https://murmurlet.app";

// `rest` is the script that refuses a call with `reason`, for some error id.
void check_refusal(std::string_view rest, const std::string& reason) {
    static const std::string probe = callback_script(4242424242u, "null", kSender);
    static const std::string prefix = probe.substr(0, probe.find("4242424242"));
    check(rest.substr(0, prefix.size()) == prefix);
    std::string_view digits = rest.substr(prefix.size());
    digits = digits.substr(0, digits.find_first_not_of("0123456789"));
    check(!digits.empty() && digits.size() <= 10);
    const unsigned long long id = std::stoull(std::string(digits));
    check(id <= 0xffffffffull);
    const std::string message = Json(reason).dump(-1, ' ', false, Json::error_handler_t::replace);
    check(rest == callback_script(static_cast<std::uint32_t>(id), message, kSender));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Messages that carry the key "key" get as far as an Invocation; any
    // other key is dropped.
    auto outcome = handle_fallback_message(input, kSender, WebViewState::alive, "key");

    if (auto* script = std::get_if<FallbackScript>(&outcome)) {
        constexpr std::string_view open = "console.error(";
        constexpr std::string_view lead = "JSON error: ";
        std::string_view text = script->script;
        check(text.substr(0, open.size()) == open);
        text.remove_prefix(open.size());
        const std::size_t length = json_string_length(text);
        check(length > 0);
        Json argument = Json::parse(text.substr(0, length), nullptr, false);
        check(argument.is_string());
        const std::string& logged = argument.get_ref<const std::string&>();
        check(logged.rfind(lead, 0) == 0);
        text.remove_prefix(length);
        check(!text.empty() && text.front() == ')');
        text.remove_prefix(1);
        if (!text.empty()) {
            check(text.front() == ';');
            check_refusal(text.substr(1), logged.substr(lead.size()));
        }
        return 0;
    }
    if (std::holds_alternative<FallbackDropped>(outcome)) return 0;
    check(std::holds_alternative<Invocation>(outcome));
    const Invocation& invocation = std::get<Invocation>(outcome);
    for (const auto& [name, value] : invocation.headers.entries()) {
        check(text::is_http_header_name(name) && text::is_http_header_value(value));
    }
    // The answers of this transport are scripts built from JSON.
    const Json* payload = invocation.body.json();
    if (payload == nullptr) return 0;
    (void)fallback_answer_script(Response::ok(*payload), invocation.callback, invocation.error,
                                 kSender);
    return 0;
}
