#include "platform/ui/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ui {

namespace {

int gSignalPipe[2] = {-1, -1};

// Async-signal-safe: only a write, handled on the main loop.
void onTerminationSignal(int) {
    const char byte = 1;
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
        char byte;
        [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &byte, 1);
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

} // namespace platform::ui
