// The path group: text operations on paths and the base directories. None
// of them touches the file system or the toolkit, and the directory
// environment is read once when the group is made, so every command runs on
// a worker: a page's large request never holds up the main thread.

#include <memory>

#include "vireo/commands/groups.hpp"
#include "vireo/commands/path/directories.hpp"
#include "vireo/commands/path/path.hpp"

namespace vireo::commands {

namespace {

using Paths = std::vector<std::string>;

// One command of a single `path` argument.
template <class Operation>
Command on_path(std::string_view name, Operation operation) {
    return {name, RunsOn::worker, [operation](Call& call) -> Outcome {
                auto path = call.arg<std::string>("path");
                if (!path) return std::move(path).error();
                return operation(*path);
            }};
}

}  // namespace

Table path_group(path::DirectoryEnvironment environment) {
    auto directories = std::make_shared<const path::DirectoryEnvironment>(std::move(environment));
    return {
        {"resolve_directory", RunsOn::worker,
         [directories](Call& call) -> Outcome {
             auto directory = call.arg<path::BaseDirectory>("directory");
             if (!directory) return std::move(directory).error();
             auto tail = call.arg<std::optional<std::string>>("path");
             if (!tail) return std::move(tail).error();
             return path::resolve_directory(*directory, *tail, *directories);
         }},
        {"resolve", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto paths = call.arg<Paths>("paths");
             if (!paths) return std::move(paths).error();
             return path::resolve(*paths);
         }},
        {"join", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto paths = call.arg<Paths>("paths");
             if (!paths) return std::move(paths).error();
             return path::join(*paths);
         }},
        on_path("normalize",
                [](const std::string& p) -> Outcome { return Json(path::normalize(p)); }),
        on_path("dirname", [](const std::string& p) -> Outcome { return path::dirname(p); }),
        on_path("extname", [](const std::string& p) -> Outcome { return path::extname(p); }),
        on_path("is_absolute",
                [](const std::string& p) -> Outcome { return Json(path::is_absolute(p)); }),
        {"basename", RunsOn::worker,
         [](Call& call) -> Outcome {
             auto p = call.arg<std::string>("path");
             if (!p) return std::move(p).error();
             auto ext = call.arg<std::optional<std::string>>("ext");
             if (!ext) return std::move(ext).error();
             return path::basename(*p, *ext);
         }},
    };
}

}  // namespace vireo::commands
