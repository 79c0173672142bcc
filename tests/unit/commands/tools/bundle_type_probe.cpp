// Prints the bundle type this executable reports, so that a test can patch
// the marker in a copy of it and see what the copy answers.

#include <cstdio>

#include "vireo/commands/app/app_info.hpp"

int main() {
    std::puts(vireo::commands::app::bundle_type().c_str());
    return 0;
}
