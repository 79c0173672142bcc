/*
 * Draws 16 random bytes from the system and returns them as Z85 text.
 */
#include "vireo/shell/fresh_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "vireo/shell/z85.hpp"

namespace vireo::shell {

Result<std::string> make_invoke_key() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for, so each round asks only for the rest, from
    // `filled` on.
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return make_error(std::string("failed to draw the invoke key: ") +
                              std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    // 16 is a multiple of 4, so the encoder has a value to return here.
    return *z85_encode(bytes);
}

}  // namespace vireo::shell
