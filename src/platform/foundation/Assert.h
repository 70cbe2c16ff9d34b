#pragma once
// Assertion failures: conditions the program cannot go on from (a database that cannot be
// opened, a statement that cannot be prepared, a programming error). The program ends at once
// with a message on standard error that names the source file and the error text, and exit
// status 3. Nothing catches it; open SQLite files stay consistent because every write is a
// complete statement.
#include <string>

namespace platform {

constexpr int kAssertionExitStatus = 3;

[[noreturn]] void assertionFailure(const char* sourceFile, const std::string& message);

// printf-style convenience.
[[noreturn]] void assertionFailuref(const char* sourceFile, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace platform
