#pragma once
// A message to the native handler that came only in part: held back in the
// web process, or before it was copied, so that what the shell would refuse
// unread is not handed over whole. The platform seam carries it to the
// fallback transport.

#include <cstddef>
#include <string>

namespace vireo::bridge {

// Why a message came only in part.
enum class HeldBack {
    // Longer than the web view's message limit.
    too_large,
    // Posted by a document whose URL matches none of the documents the
    // application could admit.
    other_document,
};

struct HeldMessage {
    HeldBack reason = HeldBack::too_large;
    // Its first characters, which name the call.
    std::string head;
    // The whole message's length in bytes (UTF-8), for `too_large`.
    std::size_t size = 0;
};

}  // namespace vireo::bridge
