/*
 * Builds the ordered list of scripts that set up a page, from embedded sources and the given
 * options. rows decides which sources take part and in what order, template_values supplies the
 * texts for their placeholders, and fill_template puts them in. A source that is not embedded is
 * left out silently by initialization_scripts, so missing_scripts walks the same rows to name such
 * gaps.
 */
#include "vireo/bridge/scripts.hpp"

#include <nlohmann/json.hpp>

#include "vireo/brand.hpp"
#include "vireo/bridge/embedded_scripts.hpp"

namespace vireo::bridge {
namespace {

using Json = nlohmann::json;
using Values = std::map<std::string, std::string, std::less<>>;

constexpr std::string_view kTokenStart = "__TEMPLATE_";
constexpr std::string_view kTokenEnd = "__";

// The replace handler turns invalid UTF-8 into U+FFFD; the default one would throw.
std::string json_text(std::string_view value) {
    return Json(std::string(value)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One row of the installation table: a script file, or (the combined
// script) several files run in one function.
struct Row {
    std::vector<std::string_view> parts;
    bool combined = false;
};

std::vector<Row> rows(const ScriptOptions& options) {
    std::vector<std::string_view> combined;
    // Parts run in list order within one function, so the freeze comes before the four parts that
    // follow it.
    if (options.freeze_prototype == FreezePrototype::on) combined.push_back("freeze_prototype");
    for (auto part : {"pattern", "ipc", "core", "event_dispatch"}) combined.emplace_back(part);

    std::vector<Row> result = {
        {{"presence"}}, {{"transport"}}, {{"metadata"}}, {combined, true},
        {{"path"}},     {{"event"}},     {{"window"}},   {{"webview"}},
    };
    if (options.zoom_hotkeys == ZoomHotkeys::on) result.push_back({{"zoom"}});
    return result;
}

}  // namespace

// Each value is already JSON text, quotes included, because fill_template hands it to
// json_parse_expression unchanged.
Values template_values(const ScriptOptions& options) {
    return {
        {"os_name", json_text(options.os_name)},
        {"pattern", R"({"pattern":"brownfield"})"},
        {"invoke_key", json_text(options.invoke_key)},
        {"channel_fetch_command", json_text(brand::kChannelFetchCommand)},
        {"path_sep", json_text("/")},
        {"path_delimiter", json_text(":")},
        {"window_label", json_text(options.window_label)},
        {"webview_label", json_text(options.webview_label)},
    };
}

// In f(__TEMPLATE_os_name__) the token starts at 2, its name runs from 13 to 20, and copying
// resumes at 22. Inserted values are not scanned again, so token-like text inside one stays as it
// is.
std::string fill_template(std::string_view script, const Values& values) {
    std::string out;
    out.reserve(script.size() + 256);
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t start = script.find(kTokenStart, pos);
        if (start == std::string_view::npos) break;
        std::size_t name_start = start + kTokenStart.size();
        // The name ends at the first "__", so a name in the table must not contain two underscores
        // in a row.
        std::size_t end = script.find(kTokenEnd, name_start);
        if (end == std::string_view::npos) break;
        auto value = values.find(script.substr(name_start, end - name_start));
        if (value == values.end()) {
            // Not a token of ours: keep the text and look on after it.
            out.append(script.substr(pos, name_start - pos));
            pos = name_start;
            continue;
        }
        out.append(script.substr(pos, start - pos));
        out.append(json_parse_expression(value->second));
        pos = end + kTokenEnd.size();
    }
    // Copies what follows the last token, including a token start that is never closed.
    out.append(script.substr(std::min(pos, script.size())));
    return out;
}

std::vector<std::string> initialization_scripts(const ScriptOptions& options) {
    const Values values = template_values(options);
    std::vector<std::string> scripts;
    for (const Row& row : rows(options)) {
        std::string text;
        if (row.combined) text += "(function () {\n";
        for (auto name : row.parts) {
            auto source = embedded::find(name);
            if (!source) continue;
            text += fill_template(*source, values);
            // The line break keeps a closing line comment in one part from swallowing the next
            // part or the end of the wrapper.
            if (!text.empty() && text.back() != '\n') text += '\n';
        }
        if (row.combined) text += "})();\n";
        // A row is pushed even when its source was not found, so the later scripts keep their
        // places in the list.
        scripts.push_back(std::move(text));
    }
    return scripts;
}

std::vector<std::string> missing_scripts(const ScriptOptions& options) {
    std::vector<std::string> missing;
    for (const Row& row : rows(options)) {
        for (auto name : row.parts) {
            if (!embedded::find(name)) missing.emplace_back(name);
        }
    }
    return missing;
}

}  // namespace vireo::bridge
