// Test only: the application on a context-building routine that fails the
// way a broken constant would, for the end-to-end test of a start-up that
// cannot build its context.

#include "murmurlet/app/run.hpp"

namespace {

vireo::Result<vireo::config::Context> failing_context() {
    return vireo::make_error("context creation failed on purpose (murmurlet-failing-context)");
}

}  // namespace

int main() { murmurlet::app::run(&failing_context); }
