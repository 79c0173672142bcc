/*
 * Records one thread's id and ends the process, with a message on stderr, when a guarded call
 * comes from another thread.
 */
#include "vireo/platform/main_thread.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace vireo::platform {
namespace {

// Starts as the id of no thread, so until set_main_thread has run, on_main_thread is false
// everywhere and require_main_thread aborts.
std::atomic<std::thread::id> g_main_thread{};

}  // namespace

void set_main_thread() { g_main_thread.store(std::this_thread::get_id()); }

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread.load(); }

void require_main_thread(std::string_view what) {
    if (on_main_thread()) return;
    // One write, unbuffered: the process ends right after.
    const std::string line = "vireo: " + std::string(what) +
                             " was called off the main thread; toolkit calls must be made on the "
                             "thread that runs the event loop\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vireo::platform
