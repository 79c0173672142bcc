// Writes, as JSON on standard output, the page scripts a GTK web view gets at
// document start, in installation order: the isolated-world relay and the
// native-handler shim of the GTK backend, then the bridge's initialisation
// scripts for the options given. The page tests run exactly these texts, so
// they test what the shell installs rather than a copy of its assembly.
//
//   vireo-page-scripts [--invoke-key K] [--window-label L] [--webview-label L]
//                      [--os-name N] [--freeze-prototype] [--zoom-hotkeys]
//                      [--message-limit BYTES] [--admitted-document REGEX]...
//
// The last two are the relay's: the longest message it hands over whole (0,
// the default: no limit) and the patterns of the documents the shell could
// admit (none given: any document).
//
// Output: { "scripts": [{ "name", "world", "source" }...],
//           "sections": [{ "name", "source" }...] }
// where "world" is "page" or "isolated", and "sections" are the filled
// parts of the combined script, in order, each found verbatim inside it (a
// test may cut one out of the combined text and run it later).

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/bridge/embedded_scripts.hpp"
#include "vireo/bridge/scripts.hpp"
#include "vireo/platform/gtk/relay_script.hpp"
#include "vireo/platform/gtk_scripts.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace bridge = vireo::bridge;

struct Failure {
    std::string message;
};

// What initialization_scripts installs, by position. The tool refuses to
// name the scripts when the library's list no longer matches this one.
std::vector<std::string_view> script_names(const bridge::ScriptOptions& options) {
    std::vector<std::string_view> names = {"presence", "transport", "metadata", "combined",
                                           "path",     "event",     "window",   "webview"};
    if (options.zoom_hotkeys == bridge::ZoomHotkeys::on) names.emplace_back("zoom");
    return names;
}

std::vector<std::string_view> combined_section_names(const bridge::ScriptOptions& options) {
    std::vector<std::string_view> names;
    if (options.freeze_prototype == bridge::FreezePrototype::on)
        names.emplace_back("freeze_prototype");
    for (auto name : {"pattern", "ipc", "core", "event_dispatch"}) names.emplace_back(name);
    return names;
}

// One page script file with its template tokens filled, as the library
// fills it.
std::string filled(std::string_view name, const bridge::ScriptOptions& options) {
    auto source = bridge::embedded::find(name);
    if (!source) throw Failure{"the page script " + std::string(name) + " is not built in"};
    std::string text = bridge::fill_template(*source, bridge::template_values(options));
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

struct ToolOptions {
    bridge::ScriptOptions scripts;
    std::size_t message_limit = 0;
    std::optional<std::vector<std::string>> admitted_documents;
};

ToolOptions parse_options(int argc, char** argv) {
    ToolOptions tool;
    bridge::ScriptOptions& options = tool.scripts;
    options.invoke_key = "00000000000000000000";
    options.window_label = "main";
    options.webview_label = "main";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Failure{std::string(arg) + " needs a value"};
            return argv[++i];
        };
        if (arg == "--invoke-key") {
            options.invoke_key = value();
        } else if (arg == "--window-label") {
            options.window_label = value();
        } else if (arg == "--webview-label") {
            options.webview_label = value();
        } else if (arg == "--os-name") {
            options.os_name = value();
        } else if (arg == "--freeze-prototype") {
            options.freeze_prototype = bridge::FreezePrototype::on;
        } else if (arg == "--zoom-hotkeys") {
            options.zoom_hotkeys = bridge::ZoomHotkeys::on;
        } else if (arg == "--message-limit") {
            tool.message_limit = std::stoull(value());
        } else if (arg == "--admitted-document") {
            if (!tool.admitted_documents) tool.admitted_documents.emplace();
            tool.admitted_documents->push_back(value());
        } else {
            throw Failure{"unknown argument " + std::string(arg)};
        }
    }
    return tool;
}

Json page_scripts(const ToolOptions& tool) {
    const bridge::ScriptOptions& options = tool.scripts;
    if (auto missing = bridge::missing_scripts(options); !missing.empty()) {
        throw Failure{"this build lacks the page script " + missing.front()};
    }
    Json scripts = Json::array();
    // The GTK backend adds these two before the bridge's scripts.
    namespace gtk = vireo::platform::gtk::scripts;
    scripts.push_back(
        {{"name", "relay"},
         {"world", "isolated"},
         {"source", vireo::platform::gtk::relay_script(options.invoke_key, tool.message_limit,
                                                       tool.admitted_documents)}});
    scripts.push_back({{"name", "shim"}, {"world", "page"}, {"source", gtk::kIpcShim}});

    const std::vector<std::string> installed = bridge::initialization_scripts(options);
    const std::vector<std::string_view> names = script_names(options);
    if (installed.size() != names.size()) {
        throw Failure{"the library installs " + std::to_string(installed.size()) +
                      " scripts where this tool names " + std::to_string(names.size())};
    }
    for (std::size_t i = 0; i < installed.size(); ++i) {
        if (names[i] != "combined" && installed[i] != filled(names[i], options)) {
            throw Failure{"script " + std::to_string(i) + " is not " + std::string(names[i]) +
                          ".js"};
        }
        scripts.push_back({{"name", names[i]}, {"world", "page"}, {"source", installed[i]}});
    }

    const std::string& combined = installed[3];
    Json sections = Json::array();
    std::size_t from = 0;
    for (auto name : combined_section_names(options)) {
        std::string text = filled(name, options);
        const std::size_t at = combined.find(text, from);
        if (at == std::string::npos) {
            throw Failure{"the combined script does not hold " + std::string(name) +
                          ".js where this tool expects it"};
        }
        from = at + text.size();
        sections.push_back({{"name", name}, {"source", std::move(text)}});
    }
    return Json{{"scripts", std::move(scripts)}, {"sections", std::move(sections)}};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::cout << page_scripts(parse_options(argc, argv)).dump() << '\n';
        std::cout.flush();
        if (!std::cout) throw Failure{"cannot write standard output"};
        return 0;
    } catch (const Failure& failure) {
        std::cerr << "vireo-page-scripts: " << failure.message << '\n';
    } catch (const nlohmann::json::exception& e) {
        std::cerr << "vireo-page-scripts: " << e.what() << '\n';
    }
    return 1;
}
