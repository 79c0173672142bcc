#pragma once
// One line to standard error, unbuffered and in one write where the system
// allows, so that lines from several threads never interleave.

#include <unistd.h>

#include <string>
#include <string_view>

namespace vireo {

inline void write_stderr_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace vireo
