// The bridge's own group: the page takes a large channel message with its
// fetch. Every page may call it (see the dispatch), and only the page that
// opened the channel gets its data.

#include "vireo/bridge/channel.hpp"
#include "vireo/commands/groups.hpp"

namespace vireo::commands {

Table channel_group() {
    return {
        {"fetch", RunsOn::main,
         [](Call& call) -> Outcome {
             const bridge::Invocation& invocation = call.invocation();
             const bridge::ChannelReader reader{invocation.webview_label,
                                                bridge::page_origin(invocation.origin)};
             return bridge::fetch_channel_data(invocation.headers,
                                               *call.app().channel_context().queue, reader);
         }},
    };
}

}  // namespace vireo::commands
