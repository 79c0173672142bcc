#pragma once
// The one notion of the main thread in this process: the thread that runs the
// event loop. Every toolkit call is made there; the check below stops the
// process with a message naming the offending call instead of letting the
// toolkit corrupt its state quietly.

#include <string_view>

namespace vireo::platform {

// Records the calling thread as the main thread. A backend calls this when
// it is created, on the thread that will run its loop.
void set_main_thread();

bool on_main_thread();

// Aborts the process, naming `what`, when called on any other thread.
void require_main_thread(std::string_view what);

}  // namespace vireo::platform
