#pragma once

#include "vireo/commands/command.hpp"
#include "vireo/shell/app.hpp"

namespace murmurlet::app {

// The application's own commands: `resize_window`.
const vireo::commands::Table& commands();

// The application's command router: takes `resize_window`, declines every
// other name (the shell then answers "Command … not found"). Names are
// matched byte for byte, whole and case-sensitive.
bool route(vireo::shell::App& app, vireo::bridge::Invocation& invocation);

}  // namespace murmurlet::app
