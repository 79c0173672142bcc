#include "murmurlet/app/run.hpp"
#include "murmurlet/config/build_context.hpp"

// Arguments are ignored: the application reads none.
int main() { murmurlet::app::run(&murmurlet::config::build_context); }
