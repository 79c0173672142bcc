#include "murmurlet/app/run.hpp"

// Arguments are ignored: the application reads none.
int main() { murmurlet::app::run(); }
