#pragma once
// Assertion failures: conditions the program cannot go on from (a database that cannot be
// opened, a statement that cannot be prepared, a programming error). The program ends with a
// message on standard error that names the source file and the error text, and exit status 3.
// Before it ends, a failure on the main thread is also shown to the user through the presenter
// that the user interface installs (a dialog, when there is a display: someone who started the
// program from the desktop's menu never sees standard error). Nothing catches it; open SQLite
// files stay consistent because every write is a complete statement.
#include <functional>
#include <string>

namespace platform {

constexpr int kAssertionExitStatus = 3;

[[noreturn]] void assertionFailure(const char* sourceFile, const std::string& message);

// Shows the text of a failure to the user and returns when the user has seen it (main thread;
// called once, after the text is on standard error). None by default; set on the main thread.
using AssertionPresenter = std::function<void(const std::string& text)>;
void setAssertionPresenter(AssertionPresenter presenter);

// printf-style convenience.
[[noreturn]] void assertionFailuref(const char* sourceFile, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace platform
