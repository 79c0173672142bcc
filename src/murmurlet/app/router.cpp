#include "murmurlet/app/router.hpp"

#include "murmurlet/app/resize_window.hpp"
#include "vireo/bridge/args.hpp"

namespace murmurlet::app {

namespace {
constexpr std::string_view kResizeWindow = "resize_window";
}

bool route(vireo::shell::App& app, vireo::bridge::Invocation& invocation) {
    using vireo::bridge::Response;
    // Byte for byte, whole name, case-sensitive.
    if (invocation.command != kResizeWindow) return false;

    auto expanded = vireo::bridge::args::get<bool>(invocation, kResizeWindow, "expanded");
    if (!expanded) {
        invocation.responder.respond(Response::error_message(expanded.error().message));
        return true;
    }
    resize_window(app, *expanded);
    invocation.responder.respond(Response::ok(nullptr));
    return true;
}

}  // namespace murmurlet::app
