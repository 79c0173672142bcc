/*
 * Encodes bytes as Z85 text, one group of four at a time.
 */
#include "vireo/shell/z85.hpp"

namespace vireo::shell {

namespace {
constexpr char kAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::optional<std::string> z85_encode(std::span<const std::uint8_t> data) {
    if (data.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(data.size() / 4 * 5);
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                              (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
        char block[5];
        // Division yields the lowest digit first, so the block is filled from its end. Five digits
        // suffice, as 85^5 is above 2^32. Bytes 0, 0, 0, 86 give the value 86 and the text
        // "00011".
        for (int j = 4; j >= 0; --j) {
            block[j] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(block, 5);
    }
    return out;
}

}  // namespace vireo::shell
