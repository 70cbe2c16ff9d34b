// Corvane's entry point: the application object with its delegate and main interface, then
// the main loop. SIGINT and SIGTERM end the loop normally, so the delegate's termination
// (which writes changed favourites and recordings back) runs as it does when the window closes.
#include "core/CorvaneAppDelegate.h"
#include "core/MainInterface.h"
#include "directory/RootViewController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/FatalErrorDialog.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

// Async-signal-safe: only a write, handled on the main loop.
void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

bool installTerminationHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Corvane");

    std::unique_ptr<QSocketNotifier> notifier;
    if (installTerminationHandlers()) {
        notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &qapp, [] {
            char byte;
            [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &byte, 1);
            QCoreApplication::quit();
        });
    } else {
        platform::logLine("corvane: termination signals not handled");
    }

    // A store the program cannot use ends it at start-up: say so on screen, not only on
    // standard error.
    platform::ui::installFatalErrorDialog();

    auto delegate = std::make_shared<CorvaneAppDelegate>();
    loadMainInterface(*delegate, std::make_shared<RootViewController>());
    platform::ui::Application application(delegate);
    return application.run();
}
