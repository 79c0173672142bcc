/*
 * Puts the calling thread's own name and the given text into one string, so the report goes out in
 * a single write_stderr_line() call.
 */
#include "vireo/shell/fatal.hpp"

#include <pthread.h>

#include <string>

namespace vireo::shell {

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
