// Corvane's entry point: the application object with its delegate and main interface, then
// the main loop. SIGINT, SIGTERM and SIGHUP end the loop normally, so the delegate's termination
// (which writes changed favourites and recordings back) runs as it does when the window closes.
#include "core/CorvaneAppDelegate.h"
#include "core/MainInterface.h"
#include "directory/RootViewController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/FatalErrorDialog.h"
#include "platform/ui/TerminationSignals.h"

#include <QApplication>
#include <malloc.h>
#include <memory>

int main(int argc, char** argv) {
    // Recordings are buffers of many megabytes that come and go as they are recorded, played and
    // mailed. Left to itself, glibc raises its mmap threshold once the first such buffer is freed
    // and serves the next ones from the heap, which keeps their pages after they are freed; a
    // fixed threshold gives every buffer of a megabyte or more a mapping of its own, handed back
    // to the system as soon as it is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Corvane");

    if (!platform::ui::quitOnTerminationSignals())
        platform::logLine("corvane: termination signals not handled");

    // A store the program cannot use ends it at start-up: say so on screen, not only on
    // standard error.
    platform::ui::installFatalErrorDialog();

    // The end runs in this order (each step needs what comes after it):
    //   1. the main loop ends; the delegate's termination has run (screens let go, the stream is
    //      stopped and its threads joined, changed rows written back);
    //   2. the window and every screen, page and view are released;
    //   3. the application object, then the delegate with the stores;
    //   4. the QApplication, and with it the web engine's profile.
    auto delegate = std::make_shared<CorvaneAppDelegate>();
    int status = 0;
    {
        loadMainInterface(*delegate, std::make_shared<RootViewController>());
        platform::ui::Application application(delegate);
        status = application.run();
        delegate->releaseInterface();
    }
    delegate.reset();
    return status;
}
