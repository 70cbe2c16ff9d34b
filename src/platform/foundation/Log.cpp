/*
 * Writes log lines to standard error under one process-wide mutex, so each line's text, its added
 * line feed and the flush go out together. log formats printf-style into a string, then hands it
 * to logLine.
 */
#include "platform/foundation/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {

namespace {
std::mutex& logMutex() {
    // A function-local static is built on its first use, not at load time.
    static std::mutex m;
    return m;
}
} // namespace

void logLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex());
    std::fputs(line.c_str(), stderr);
    if (line.empty() || line.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up its va_list, so it measures the length with a copy. The second
    // call then formats from the untouched original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A zero length or a negative one, which marks a formatting error, logs an empty line.
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    logLine(text);
}

} // namespace platform
