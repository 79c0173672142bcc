// The webview group: the application's web views, and where each sits in
// its window. `internal_toggle_devtools` has no row: this build has no
// developer tools, and the shell answers that the command is not found.

#include <string>
#include <utility>
#include <vector>

#include "vireo/commands/groups.hpp"
#include "vireo/commands/target.hpp"

namespace vireo::commands {
namespace {

using shell::WindowEntry;

constexpr std::string_view kWebViewNotFound = "webview not found";

template <class Query>
Command webview_query(std::string_view name, Query query) {
    return {name, RunsOn::worker, [query](Call& call) -> Outcome {
                auto label = target::read_label(call);
                if (!label) return std::move(label).error();
                // Web views are looked up by their own label, which is also
                // the label of the window holding them.
                std::string webview =
                    label->empty() ? call.webview_label() : std::move(label).value();
                if (webview.empty()) return make_error(std::string(kWebViewNotFound));
                return target::ask(
                    call, std::move(webview), kWebViewNotFound,
                    [](const WindowEntry& entry) { return entry.webview != nullptr; }, query);
            }};
}

Outcome get_all_webviews(Call& call) {
    auto list = OrderedJson::array();
    for (const std::string& label : call.app().window_labels()) {
        auto window = call.app().window_of(label);
        if (!window) continue;  // gone meanwhile
        list.push_back(OrderedJson{{"window_label", *window}, {"label", label}});
    }
    return list;
}

}  // namespace

Table webview_commands() {
    return Table(std::vector<Command>{
        {"get_all_webviews", RunsOn::worker, get_all_webviews},
        webview_query(
            "webview_position",
            [](WindowEntry& entry) { return target::position_json(entry.webview->position()); }),
        webview_query("webview_size",
                      [](WindowEntry& entry) { return target::size_json(entry.webview->size()); }),
    });
}

}  // namespace vireo::commands
