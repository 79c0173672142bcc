#include "vireo/bridge/callback_script.hpp"

#include <algorithm>

#include "vireo/brand.hpp"

namespace vireo::bridge {

namespace {

constexpr std::string_view kParseOpen = "JSON.parse('";
constexpr std::string_view kParseClose = "')";

bool needs_escape(char c) { return c == '\\' || c == '\''; }

std::size_t json_parse_expression_size(std::string_view json) {
    auto escapes = static_cast<std::size_t>(std::count_if(json.begin(), json.end(), needs_escape));
    return kParseOpen.size() + json.size() + escapes + kParseClose.size();
}

// Copies the runs between backslashes and apostrophes whole: answers that
// take this path are long.
void append_json_parse_expression(std::string& out, std::string_view json) {
    out += kParseOpen;
    const char* run = json.data();
    const char* end = json.data() + json.size();
    for (const char* p = run; p != end; ++p) {
        if (!needs_escape(*p)) continue;
        out.append(run, p);
        out += '\\';
        out += *p;
        run = p + 1;
    }
    out.append(run, end);
    out += kParseClose;
}

void append_run_callback_open(std::string& out, std::uint32_t id) {
    out += "window.";
    out += brand::kInternals;
    out += ".runCallback(";
    out += std::to_string(id);
    out += ", ";
}

constexpr std::size_t kRunCallbackOverhead = 64;

}  // namespace

std::string json_parse_expression(std::string_view json) {
    std::string out;
    out.reserve(json_parse_expression_size(json));
    append_json_parse_expression(out, json);
    return out;
}

std::string run_callback_script(std::uint32_t id, std::string_view argument) {
    std::string out;
    out.reserve(argument.size() + kRunCallbackOverhead);
    append_run_callback_open(out, id);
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
        std::size_t expression = json_parse_expression_size(json);
        if (expression < parse_ceiling) {
            // Built in one piece: answers here can be megabytes.
            std::string out;
            out.reserve(expression + kRunCallbackOverhead);
            append_run_callback_open(out, id);
            append_json_parse_expression(out, json);
            out += ')';
            return out;
        }
    }
    return run_callback_script(id, json);
}

}  // namespace detail
}  // namespace vireo::bridge
