#pragma once
// Z85 encoding (ZeroMQ RFC 32): four bytes become five printable characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vireo::shell {

// Encodes `data`, whose size must be a multiple of 4; nothing otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> data);

}  // namespace vireo::shell
