// Command arguments as the page sends them: every decoder a command reads
// its payload with, and the event scripts written from what they accept.
// Properties: nothing crashes; an accepted event name can never end the
// apostrophes it is written between; every failure names the key and the
// command it came from.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vireo/bridge/args.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/bridge/event_scripts.hpp"
#include "vireo/bridge/events.hpp"

namespace {

using namespace vireo::bridge;

template <class T>
void read(const Body& body, std::string_view key) {
    auto value = args::get<T>("fuzzed", body, key);
    if (!value && value.error().message.find("`" + std::string(key) + "` for command `fuzzed`") ==
                      std::string::npos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Json payload = Json::parse(input, nullptr, false);
    if (payload.is_discarded()) return 0;
    const Body body = payload;

    read<bool>(body, "a");
    read<std::uint32_t>(body, "a");
    read<std::int32_t>(body, "b");
    read<double>(body, "b");
    read<std::optional<std::string>>(body, "label");
    read<std::vector<std::uint8_t>>(body, "rgba");
    read<std::vector<std::string>>(body, "paths");
    read<vireo::SizeRequest>(body, "value");
    read<ChannelId>(body, "channel");

    auto event = args::get<EventName>("listen", body, "event");
    auto target = args::get<EventTarget>("listen", body, "target");
    if (event) {
        // Written between apostrophes in the listen and emit scripts.
        for (const char c : event->text()) {
            if (c == '\'' || c == '\\' || c == '\n' || c == '\r') std::abort();
        }
        const std::uint32_t ids[] = {0, 7};
        const auto payload_member = payload.is_object() ? payload.find("payload") : payload.end();
        const EventPayload carried =
            payload_member != payload.end() ? EventPayload(*payload_member) : EventPayload();
        const std::string emitted = emit_script(*event, carried, ids, "https://murmurlet.app");
        // A raw line terminator in a script literal is a syntax error.
        if (emitted.find('\n') != std::string::npos ||
            emitted.find("\xE2\x80\xA8") != std::string::npos ||
            emitted.find("\xE2\x80\xA9") != std::string::npos) {
            std::abort();
        }
        if (target) static_cast<void>(listen_script(*event, 1, *target, 2));
    }
    return 0;
}
