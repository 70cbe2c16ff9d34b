#include "platform/ui/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ui {

namespace {

int gSignalPipe[2] = {-1, -1};
volatile sig_atomic_t gEndAtOnce = 0;

// Ends the process by the signal, as its default action does. Async-signal-safe.
void endBy(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal); // delivered once the handler returns, or at once outside one
}

// Async-signal-safe: only a write (the signal's number), handled on the main loop, unless the
// program is to end at once.
void onTerminationSignal(int signal) {
    if (gEndAtOnce) {
        endBy(signal);
        return;
    }
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

} // namespace

bool quitOnTerminationSignals() {
    auto* app = QCoreApplication::instance();
    if (!app || gSignalPipe[0] >= 0)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return false;
    // Owned by the application object: it lives as long as the main loop can run.
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char byte = 0;
        if (::read(gSignalPipe[0], &byte, 1) == 1 && gEndAtOnce) {
            // Arrived before the program came to end at once, and read in a loop of its own
            // (the failure dialog's), which quitting would not end.
            endBy(static_cast<unsigned char>(byte));
            return;
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        all = ::sigaction(signal, &action, nullptr) == 0 && all;
    return all;
}

void endAtOnceOnTerminationSignals() {
    gEndAtOnce = 1;
}

} // namespace platform::ui
