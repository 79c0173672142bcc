#include "vireo/bridge/callback_script.hpp"

#include "vireo/brand.hpp"

namespace vireo::bridge {

std::string json_parse_expression(std::string_view json) {
    constexpr std::string_view open = "JSON.parse('";
    constexpr std::string_view close = "')";
    std::size_t escapes = 0;
    for (char c : json) {
        if (c == '\\' || c == '\'') ++escapes;
    }
    std::string out;
    out.reserve(open.size() + json.size() + escapes + close.size());
    out += open;
    for (char c : json) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    out += close;
    return out;
}

std::string run_callback_script(std::uint32_t id, std::string_view argument) {
    std::string out;
    out.reserve(argument.size() + 64);
    out += "window.";
    out += brand::kInternals;
    out += ".runCallback(";
    out += std::to_string(id);
    out += ", ";
    out += argument;
    out += ')';
    return out;
}

std::string callback_script(std::uint32_t id, std::string_view json) {
    return detail::callback_script(id, json, kCallbackParseThreshold, kJsonParseCeiling);
}

namespace detail {

std::string callback_script(std::uint32_t id, std::string_view json, std::size_t parse_threshold,
                            std::size_t parse_ceiling) {
    if (json.size() > parse_threshold && (json.front() == '{' || json.front() == '[')) {
        std::string expression = json_parse_expression(json);
        if (expression.size() < parse_ceiling) return run_callback_script(id, expression);
    }
    return run_callback_script(id, json);
}

}  // namespace detail
}  // namespace vireo::bridge
