// Corvane's entry point: the application object with its delegate and main interface, then
// the main loop. SIGINT and SIGTERM end the loop normally, so the delegate's termination
// (which writes changed favourites and recordings back) runs as it does when the window closes.
#include "core/CorvaneAppDelegate.h"
#include "core/MainInterface.h"
#include "directory/RootViewController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/FatalErrorDialog.h"
#include "platform/ui/TerminationSignals.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Corvane");

    if (!platform::ui::quitOnTerminationSignals())
        platform::logLine("corvane: termination signals not handled");

    // A store the program cannot use ends it at start-up: say so on screen, not only on
    // standard error.
    platform::ui::installFatalErrorDialog();

    auto delegate = std::make_shared<CorvaneAppDelegate>();
    loadMainInterface(*delegate, std::make_shared<RootViewController>());
    platform::ui::Application application(delegate);
    return application.run();
}
