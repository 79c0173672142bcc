#include "vireo/shell/fatal.hpp"

#include <pthread.h>
#include <unistd.h>

#include <string>

namespace vireo::shell {

void write_stderr_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

void report_fatal(std::string_view text) {
    char name[32] = "main";
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::string report = "thread '";
    report += name;
    report += "' failed: ";
    report += text;
    write_stderr_line(report);
}

}  // namespace vireo::shell
