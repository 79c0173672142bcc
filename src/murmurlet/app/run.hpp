#pragma once

namespace murmurlet::app {

// Start-up: builds the shell, the context on its own thread, and runs the
// application. Ends the process; never returns.
[[noreturn]] void run();

}  // namespace murmurlet::app
