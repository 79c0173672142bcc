// The resources group: closing what the page made.

#include "vireo/commands/groups.hpp"
#include "vireo/model/resource_table.hpp"

namespace vireo::commands {

namespace resources = model::resources;

Table resources_group() {
    return {
        {"close", RunsOn::main,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             // The lookup result is passed on unchecked, so a web view label that currently has no
             // window still reaches `close`, which gets both the label and whatever window was
             // found.
             const auto window = call.app().window_of(call.webview_label());
             return resources::close(call.app().resources(), call.webview_label(), window, *rid);
         }},
    };
}

}  // namespace vireo::commands
