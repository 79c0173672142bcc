// Differential: the fast JSON check and the JSON reader agree on every input
// (the reader stops at a NUL byte; for the check, a NUL makes any text
// invalid).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vireo/bridge/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool json = input.find('\0') == std::string_view::npos && nlohmann::json::accept(input);
    if (vireo::bridge::text::is_json_text(input) != json) std::abort();
    return 0;
}
