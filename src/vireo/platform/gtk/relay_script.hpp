#pragma once
// The isolated world's relay as the GTK backend installs it: the embedded
// text with this run's invoke key, the message limit and the admitted
// documents written in as JSON. The page tests' script tool uses the same
// function.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/bridge/invocation.hpp"
#include "vireo/bridge/scripts.hpp"
#include "vireo/platform/gtk_scripts.hpp"

namespace vireo::platform::gtk {

// `message_limit` and `admitted_documents` as in WebViewOptions.
inline std::string relay_script(
    const std::string& invoke_key, std::size_t message_limit = 0,
    const std::optional<std::vector<std::string>>& admitted_documents = std::nullopt) {
    return bridge::fill_template(
        scripts::kIpcRelay,
        {{"invoke_key", bridge::Json(invoke_key).dump()},
         {"message_limit", std::to_string(message_limit)},
         {"admitted_documents",
          admitted_documents ? bridge::Json(*admitted_documents).dump() : std::string("null")}});
}

}  // namespace vireo::platform::gtk
