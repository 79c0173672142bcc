#pragma once

#include <string>

#include "vireo/base/result.hpp"

namespace vireo::shell {

// A fresh per-run invoke key: 16 bytes from the operating system's entropy
// source, Z85-encoded into 20 characters.
Result<std::string> make_invoke_key();

}  // namespace vireo::shell
