/*
 * Starts the process and ends it. The shell builder is made first, then a separate thread builds
 * the context and is joined before the application runs with the result. Every path finishes in an
 * exit call, so control does not come back to main.
 */
#include "murmurlet/app/run.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "murmurlet/app/router.hpp"
#include "murmurlet/config/build_context.hpp"
#include "vireo/brand.hpp"
#include "vireo/builder/builder.hpp"
#include "vireo/shell/fatal.hpp"

namespace murmurlet::app {

namespace {

using ContextResult = vireo::Result<vireo::config::Context>;

// Comes to 8388608 bytes; the thread-creation error text spells the size out as 8MiB, so change
// both together.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The context thread's routine, given the context-building routine: its
// result travels back through the join.
void* build_context_thread(void* routine) {
    pthread_setname_np(pthread_self(), std::string(vireo::brand::kContextThreadName).c_str());
    ContextResult* result = nullptr;
    // An exception leaving a pthread start routine would terminate the process, so it becomes an
    // error result that the join can carry.
    try {
        result = new ContextResult((*static_cast<ContextRoutine*>(routine))());
    } catch (const std::exception& error) {
        result = new ContextResult(vireo::make_error(error.what()));
    } catch (...) {
        result = new ContextResult(vireo::make_error("unknown failure"));
    }
    if (!result->ok()) vireo::shell::report_fatal(result->error().message);
    return result;
}

[[noreturn]] void fail(const std::string& text) {
    vireo::shell::report_fatal(text);
    std::_Exit(vireo::shell::kFatalStatus);
}

}  // namespace

void run(ContextRoutine build) {
    auto builder = vireo::Builder::create();
    if (!builder) fail(builder.error().message);
    builder->setup([](vireo::shell::App&) { return vireo::Result<void>(); });
    builder->invoke_handler(route);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int rc = pthread_attr_setstacksize(&attributes, kContextStack);
    pthread_t thread{};
    // The thread reads `build` through its address, so this frame must stay alive until the join.
    if (rc == 0) rc = pthread_create(&thread, &attributes, build_context_thread, &build);
    pthread_attr_destroy(&attributes);
    if (rc != 0) fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));

    void* joined = nullptr;
    pthread_join(thread, &joined);
    // Takes ownership of the result allocated on the thread.
    std::unique_ptr<ContextResult> context(static_cast<ContextResult*>(joined));
    if (!context->ok()) {
        // The thread has written its own report.
        vireo::shell::write_stderr_line(vireo::brand::kContextFailedLine);
        std::_Exit(vireo::shell::kFatalStatus);
    }

    const int status = builder->run(std::move(*context).value());
    // exit runs static destructors but not those of locals such as `builder`.
    std::exit(status);
}

}  // namespace murmurlet::app
