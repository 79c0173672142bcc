#pragma once
// The page scripts of src/vireo/bridge/scripts, compiled into the library by
// embed_scripts.cmake. A script is named by its file name without ".js".

#include <optional>
#include <string_view>
#include <vector>

namespace vireo::bridge::embedded {

// The text of the script `name` ("core" for core.js), if it was built in.
std::optional<std::string_view> find(std::string_view name);

// The names of every built-in script, in file-name order.
std::vector<std::string_view> names();

}  // namespace vireo::bridge::embedded
