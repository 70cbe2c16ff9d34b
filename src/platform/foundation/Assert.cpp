/*
 * Prints an assertion failure to standard error, lets the installed presenter show it when the
 * failure happens on the main thread, and ends the process with _exit and kAssertionExitStatus.
 * The printf-style form formats its text first and then takes the same path.
 */
#include "platform/foundation/Assert.h"

#include "platform/foundation/MainQueue.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// A function-local static, so it is built on first use whatever the order of static
// initialisation.
AssertionPresenter& presenter() {
    static AssertionPresenter p;
    return p;
}
bool gPresenting = false; // main thread: a failure inside the presenter ends at once
} // namespace

void setAssertionPresenter(AssertionPresenter p) {
    presenter() = std::move(p);
}

void assertionFailure(const char* sourceFile, const std::string& message) {
    std::fprintf(stderr, "*** Assertion failure in %s: %s\n", sourceFile, message.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    // gPresenting sends a failure raised inside the presenter straight to _exit instead of
    // presenting again.
    if (presenter() && !gPresenting && isMainThread()) {
        gPresenting = true;
        presenter()(message);
    }
    // _exit runs no atexit handlers and does not flush stdio, hence the flushes above.
    _exit(kAssertionExitStatus);
}

void assertionFailuref(const char* sourceFile, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first call only measures the text. It uses a copy because a va_list cannot be used
    // twice. When n is 0 or less, the text stays empty.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    assertionFailure(sourceFile, text);
}

} // namespace platform
