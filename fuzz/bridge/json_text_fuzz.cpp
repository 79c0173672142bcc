// Differential: the fast JSON check and the JSON reader agree on every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vireo/bridge/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (vireo::bridge::text::is_json_text(input) != nlohmann::json::accept(input)) std::abort();
    return 0;
}
