// The GTK backend's main-thread queue and worker pool on real threads. The
// loop and the pool are GLib's alone: no display is opened. Under
// ThreadSanitizer (the tsan preset) these tests also hold the hand-overs
// through GLib's thread pool to what the sanitizer sees: without them each
// task handed to a worker, and each worker's writes read after shut_down,
// is reported as a race and the test fails.

#include "vireo/platform/gtk/gtk_platform.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <vector>

#include "vireo/platform/main_thread.hpp"

namespace vireo::platform::gtk {
namespace {

// What the main thread writes before handing a job over, and what the
// worker writes back for the main thread to read.
struct PoolJob {
    std::vector<int> input;
    long sum = -1;
    bool on_worker = false;
    bool answered = false;
};

TEST(GtkPlatformPool, WorkersReadWhatTheMainThreadHandedOverAndAnswerThroughPost) {
    constexpr std::size_t kJobs = 300;
    GtkPlatform platform;
    std::vector<PoolJob> jobs(kJobs);
    std::size_t answered = 0;
    const int status = platform.run([&] {
        for (std::size_t i = 0; i < kJobs; ++i) {
            PoolJob& job = jobs[i];
            job.input.assign(i + 1, static_cast<int>(i));
            platform.spawn([&platform, &job, &answered, &jobs] {
                job.sum = std::accumulate(job.input.begin(), job.input.end(), 0L);
                job.on_worker = !on_main_thread();
                EXPECT_TRUE(platform.post([&platform, &job, &answered, &jobs] {
                    EXPECT_TRUE(on_main_thread());
                    job.answered = true;
                    if (++answered == jobs.size()) platform.exit(3);
                }));
            });
        }
    });
    EXPECT_EQ(status, 3);
    ASSERT_EQ(answered, kJobs);
    for (std::size_t i = 0; i < kJobs; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(jobs[i].sum, static_cast<long>(i) * static_cast<long>(i + 1));
        EXPECT_TRUE(jobs[i].on_worker);
        EXPECT_TRUE(jobs[i].answered);
    }
    platform.shut_down();
}

TEST(GtkPlatformPool, ShutDownReturnsOnceQueuedWorkersHaveRunAndTheirWritesAreSeen) {
    constexpr std::size_t kJobs = 200;
    GtkPlatform platform;
    std::vector<long> written(kJobs, 0);
    for (std::size_t i = 0; i < kJobs; ++i) {
        platform.spawn([&written, i] { written[i] = static_cast<long>(i) + 1; });
    }
    platform.shut_down();
    for (std::size_t i = 0; i < kJobs; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i], static_cast<long>(i) + 1);
    }
    // After the end a spawned task is dropped unrun, and a post is refused.
    bool ran = false;
    platform.spawn([&ran] { ran = true; });
    EXPECT_FALSE(platform.post([&ran] { ran = true; }));
    platform.shut_down();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vireo::platform::gtk
