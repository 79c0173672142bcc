#pragma once
// Hand-overs between threads that ThreadSanitizer cannot see for itself.
// GLib is not built with the sanitizer: its thread pool queues a task, and
// waits for its workers when it is freed, behind GLib's own futex-based
// locks, which the sanitizer does not intercept. Without a word from us the
// hand-over of every task to a worker, and of what a worker wrote to the
// thread that freed the pool, reads as a data race. The two calls below say
// where such a hand-over happens, naming the object handed over; the edge
// the sanitizer then sees is the one GLib's lock makes. In builds without
// the sanitizer they are empty.

#if defined(__SANITIZE_THREAD__)
#define VIREO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VIREO_THREAD_SANITIZER 1
#endif
#endif

#if defined(VIREO_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace vireo::platform::gtk {

// On the handing thread, after its last access to what `object` names and
// before GLib passes it on.
inline void sanitizer_handed_over(const void* object) {
#if defined(VIREO_THREAD_SANITIZER)
    __tsan_release(const_cast<void*>(object));
#else
    static_cast<void>(object);
#endif
}

// On the receiving thread, once GLib has passed `object` on and before the
// first access to it.
inline void sanitizer_taken_over(const void* object) {
#if defined(VIREO_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void*>(object));
#else
    static_cast<void>(object);
#endif
}

}  // namespace vireo::platform::gtk
