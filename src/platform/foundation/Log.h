#pragma once
// Plain log lines on standard error, without levels, one line per call.
// Thread-safe: lines from different threads never interleave.
#include <string>

namespace platform {

// printf-style; a line feed is added when the text does not end in one.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);

} // namespace platform
