#include "vireo/bridge/json_reader.hpp"

#include <simdjson.h>

#include <cstring>
#include <optional>

namespace vireo::bridge::text {

std::string json_reader_message(const char* what) {
    std::string_view message(what);
    if (!message.empty() && message.front() == '[') {
        auto close = message.find("] ");
        if (close != std::string_view::npos) message.remove_prefix(close + 2);
    }
    return std::string(message);
}

bool is_json_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    // The reader skips a leading byte order mark (script source reads it as
    // white space).
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // A parser per thread keeps its buffers between calls; one for a text
    // above this size is made for the call alone, so that one huge message
    // leaves nothing behind.
    constexpr std::size_t kKeptParserBytes = 1 << 20;
    thread_local simdjson::dom::parser kept;
    std::optional<simdjson::dom::parser> once;
    simdjson::dom::parser& parser = text.size() <= kKeptParserBytes ? kept : once.emplace();
    switch (parser.parse(text.data(), text.size(), true).error()) {
        case simdjson::SUCCESS:
            return true;
        case simdjson::NUMBER_ERROR:
        case simdjson::DEPTH_ERROR:
            // Integers beyond 64 bits are JSON all the same; so is nesting
            // deeper than the validator's own limit.
            return nlohmann::json::accept(text);
        default:
            return false;
    }
}

namespace {

// The place of the first bracket that opens a level beyond the limit, as
// "line L, column C" (both counted from 1, columns in bytes).
std::optional<std::string> too_deep(std::string_view text) {
    std::size_t depth = 0;
    std::size_t line = 1;
    std::size_t line_start = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '\n':
                ++line;
                line_start = i + 1;
                break;
            case '[':
            case '{':
                if (++depth > kJsonDepthLimit) {
                    return "line " + std::to_string(line) + ", column " +
                           std::to_string(i - line_start + 1);
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text) {
    if (auto place = too_deep(text)) {
        return make_error("parse error at " + *place + ": nesting deeper than " +
                          std::to_string(kJsonDepthLimit) + " levels");
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return make_error(json_reader_message(e.what()));
    }
}

}  // namespace vireo::bridge::text
