#pragma once

#include "vireo/base/result.hpp"
#include "vireo/config/context.hpp"

namespace murmurlet::app {

// The routine that builds the application's context (on its own thread).
using ContextRoutine = vireo::Result<vireo::config::Context> (*)();

// Start-up: builds the shell, the context with `build` on its own thread, and
// runs the application. Ends the process; never returns.
[[noreturn]] void run(ContextRoutine build);

}  // namespace murmurlet::app
