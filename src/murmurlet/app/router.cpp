/*
 * Turns the page's resize command into a native window change. One static table pairs the name
 * with a main-thread handler, and routing returns that table's verdict.
 */
#include "murmurlet/app/router.hpp"

#include "murmurlet/app/resize_window.hpp"

namespace murmurlet::app {

using vireo::commands::Call;
using vireo::commands::Outcome;
using vireo::commands::RunsOn;

const vireo::commands::Table& commands() {
    static const vireo::commands::Table table{
        {"resize_window", RunsOn::main,
         [](Call& call) -> Outcome {
             auto expanded = call.arg<bool>("expanded");
             // A failed decode answers with its error before the window is touched.
             if (!expanded) return std::move(expanded).error();
             resize_window(call.app(), *expanded);
             return nullptr;
         }},
    };
    return table;
}

bool route(vireo::shell::App& app, vireo::bridge::Invocation& invocation) {
    return commands().dispatch(app, invocation.command, invocation);
}

}  // namespace murmurlet::app
