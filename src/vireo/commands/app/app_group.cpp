// The app group: the application's identity, as the page reads it.

#include "vireo/brand.hpp"
#include "vireo/commands/app/app_info.hpp"
#include "vireo/commands/groups.hpp"

namespace vireo::commands {

// register_listener and remove_listener have no row: the page gets "Command
// … not found" for them.
Table app_group() {
    return {
        {"name", RunsOn::main,
         [](Call& call) -> Outcome { return Json(app::name(call.app().context())); }},
        {"version", RunsOn::main,
         [](Call& call) -> Outcome { return Json(app::version(call.app().context())); }},
        {"identifier", RunsOn::main,
         [](Call& call) -> Outcome { return Json(app::identifier(call.app().context())); }},
        {"bundle_type", RunsOn::main, [](Call&) -> Outcome { return Json(app::bundle_type()); }},
        {brand::kVersionCommand, RunsOn::main,
         [](Call&) -> Outcome { return Json(app::shell_version()); }},
    };
}

}  // namespace vireo::commands
