#pragma once
// Tasks that the platform runs on the main thread or on a worker.

#include <functional>

namespace vireo::platform {

using Task = std::function<void()>;

// Runs `task` inside the firewall every posted and worker task runs in: an
// exception that escapes it ends that task only, never the process (it
// would otherwise unwind into the toolkit's C callbacks or end a worker
// thread). Commands answer their own failures before this point; what
// reaches it is dropped.
void run_task(Task& task) noexcept;

}  // namespace vireo::platform
