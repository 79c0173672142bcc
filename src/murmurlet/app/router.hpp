#pragma once

#include "vireo/shell/app.hpp"

namespace murmurlet::app {

// The application's command router: takes `resize_window`, declines every
// other name (the shell then answers "Command … not found").
bool route(vireo::shell::App& app, vireo::bridge::Invocation& invocation);

}  // namespace murmurlet::app
