#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl+C in a terminal, `kill`, the session or the terminal ending)
// end the main loop normally, so that the program ends as it does when its window closes: the
// delegate's termination runs, saving what screens still hold and writing changed rows back.
//
// Main thread only; needs a QCoreApplication. Once per process.
namespace platform::ui {

// Answers false (and leaves the default handling) when the signals cannot be taken over.
bool quitOnTerminationSignals();

} // namespace platform::ui
