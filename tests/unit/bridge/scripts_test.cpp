/*
 * Checks the initialization scripts built from ScriptOptions: the embedded text equals the source
 * files byte for byte, the scripts come in a fixed order, and option values survive the trip into
 * JavaScript. The order test fills the text that source_of reads from disk and compares it with
 * initialization_scripts. first_json_parse goes the other way, undoing the JavaScript escapes and
 * then the JSON to get a value back. The value test picks scripts by index, so it depends on the
 * order that InstallationOrder fixes.
 */
#include "vireo/bridge/scripts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/bridge/embedded_scripts.hpp"

namespace vireo::bridge {
namespace {

std::string source_of(std::string_view name) {
    std::ifstream file(
        std::string(VIREO_SOURCE_DIR) + "/src/vireo/bridge/scripts/" + std::string(name) + ".js",
        std::ios::binary);
    // A file that cannot be opened yields an empty string, which then shows up as a mismatch in
    // the comparisons.
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

ScriptOptions options_with(FreezePrototype freeze, ZoomHotkeys zoom) {
    ScriptOptions options;
    options.invoke_key = "0123456789abcdefghij";
    options.window_label = "main";
    options.webview_label = "main";
    options.freeze_prototype = freeze;
    options.zoom_hotkeys = zoom;
    return options;
}

// Reads the first JSON.parse('…') expression of `script`: checks that the
// literal cannot end early (every backslash starts one of the shell's
// escapes, no line break) and returns the value it parses to.
nlohmann::json first_json_parse(const std::string& script) {
    const std::string open = "JSON.parse('";
    std::size_t pos = script.find(open);
    if (pos == std::string::npos) {
        ADD_FAILURE() << "no JSON.parse in " << script;
        return nullptr;
    }
    std::string json;
    // Stops at the first apostrophe that no backslash precedes, since escaped ones are consumed
    // inside the loop.
    for (pos += open.size(); pos < script.size() && script[pos] != '\''; ++pos) {
        char c = script[pos];
        EXPECT_TRUE(c != '\n' && c != '\r') << "line break inside the literal";
        if (c == '\\') {
            // The escapes the shell writes, read as the engine reads them.
            static const std::pair<std::string_view, std::string_view> escapes[] = {
                {"\\\\", "\\"},
                {"\\'", "'"},
                {"\\n", "\n"},
                {"\\r", "\r"},
                {"\\x00", std::string_view("\0", 1)},
                {"\\u2028", "\u2028"},
                {"\\u2029", "\u2029"}};
            const std::string_view rest = std::string_view(script).substr(pos);
            bool known = false;
            // No escape is the start of another, so the order of the table does not matter.
            for (const auto& [escape, meaning] : escapes) {
                if (!rest.starts_with(escape)) continue;
                json += meaning;
                pos += escape.size() - 1;
                known = true;
                break;
            }
            EXPECT_TRUE(known) << "unknown escape " << rest.substr(0, 6);
            continue;
        }
        json += c;
    }
    // If the literal never closes, pos equals the script's size, substr gives an empty string and
    // the check fails without throwing.
    EXPECT_EQ(script.substr(pos, 2), "')");
    return nlohmann::json::parse(json);
}

TEST(InitializationScripts, EveryPageScriptIsEmbeddedUnchanged) {
    const char* required[] = {
        "presence",       "transport", "metadata", "freeze_prototype", "pattern", "ipc", "core",
        "event_dispatch", "path",      "event",    "window",           "webview", "zoom"};
    for (const char* name : required) {
        auto embedded = embedded::find(name);
        ASSERT_TRUE(embedded) << name;
        EXPECT_EQ(*embedded, source_of(name)) << name;
    }
    // With both options on, the optional freeze_prototype and zoom scripts are needed too.
    EXPECT_TRUE(missing_scripts(options_with(FreezePrototype::on, ZoomHotkeys::on)).empty());
    EXPECT_FALSE(embedded::find("nonexistent"));
}

TEST(InitializationScripts, InstallationOrder) {
    for (auto freeze : {FreezePrototype::off, FreezePrototype::on}) {
        for (auto zoom : {ZoomHotkeys::off, ZoomHotkeys::on}) {
            const ScriptOptions options = options_with(freeze, zoom);
            const auto values = template_values(options);
            auto fill = [&](const char* name) { return fill_template(source_of(name), values); };

            // These parts share one function scope, so they must arrive as a single script, with
            // freeze_prototype ahead of the rest when it is on.
            std::string combined = "(function () {\n";
            if (freeze == FreezePrototype::on) combined += fill("freeze_prototype");
            for (const char* part : {"pattern", "ipc", "core", "event_dispatch"})
                combined += fill(part);
            combined += "})();\n";

            std::vector<std::string> expected = {
                fill("presence"), fill("transport"), fill("metadata"), combined,
                fill("path"),     fill("event"),     fill("window"),   fill("webview")};
            if (zoom == ZoomHotkeys::on) expected.push_back(fill("zoom"));
            EXPECT_EQ(initialization_scripts(options), expected);
        }
    }
}

TEST(InitializationScripts, EveryTemplateTokenIsReplaced) {
    for (const std::string& script :
         initialization_scripts(options_with(FreezePrototype::on, ZoomHotkeys::on))) {
        // fill_template leaves a token it has no value for as it stands, so a misspelt name in a
        // script would be found here.
        EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos) << script;
    }
}

TEST(InitializationScripts, ValuesArriveAsJsonWhateverTheyHold) {
    ScriptOptions options = options_with(FreezePrototype::off, ZoomHotkeys::on);
    options.window_label = "it's \\ \"</script>\"\n\u2028";
    options.webview_label = "');alert(1);('";
    // The backslash is escaped twice, by JSON and by the literal, so the script holds four of them
    // before the d.
    options.invoke_key = "ab'c\\d";
    const auto scripts = initialization_scripts(options);

    const std::string& metadata = scripts[2];
    EXPECT_EQ(first_json_parse(metadata), options.window_label);
    // Starting one character past the first match makes the search find the second expression.
    EXPECT_EQ(first_json_parse(metadata.substr(metadata.find("JSON.parse(") + 1)),
              options.webview_label);
    EXPECT_EQ(first_json_parse(scripts[1]), options.invoke_key);
    EXPECT_EQ(first_json_parse(scripts[3]), nlohmann::json({{"pattern", "brownfield"}}));
    const std::string& path = scripts[4];
    EXPECT_EQ(first_json_parse(path), "/");
    EXPECT_EQ(first_json_parse(path.substr(path.find("JSON.parse(") + 1)), ":");
    // Index 8 exists only because zoom is on.
    EXPECT_EQ(first_json_parse(scripts[8]), "linux");
}

TEST(FillTemplate, ReplacesKnownTokensOnly) {
    // Values are JSON text, so b_c brings its own quotes; its underscore shows that a name ends at
    // the double underscore.
    const std::map<std::string, std::string, std::less<>> values = {{"a", "1"}, {"b_c", R"("x'")"}};
    EXPECT_EQ(
        fill_template("f(__TEMPLATE_a__,__TEMPLATE_b_c__) __TEMPLATE_zz__ __TEMPLATE_", values),
        R"(f(JSON.parse('1'),JSON.parse('"x\'"')) __TEMPLATE_zz__ __TEMPLATE_)");
}

}  // namespace
}  // namespace vireo::bridge
