#include "vireo/platform/task.hpp"

namespace vireo::platform {

void run_task(Task& task) noexcept {
    try {
        if (task) task();
    } catch (...) {
        // Nothing is left to answer: the command layer has answered the page
        // already, and the shell writes no diagnostics of its own.
    }
}

}  // namespace vireo::platform
