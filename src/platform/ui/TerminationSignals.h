#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl+C in a terminal, `kill`, the session or the terminal ending)
// end the main loop normally, so that the program ends as it does when its window closes: the
// delegate's termination runs, saving what screens still hold and writing changed rows back.
//
// Main thread only; needs a QCoreApplication. Once per process.
namespace platform::ui {

// Answers false (and leaves the default handling) when the signals cannot be taken over.
bool quitOnTerminationSignals();

// From now on a termination signal ends the process at once, as if it were not handled, for a
// program that is going to end anyway with nothing left to save (the dialog shown before a
// failure ends it): such a program may be waiting outside the main loop, where ending the loop
// would not end it. Async-signal-safe; any thread.
void endAtOnceOnTerminationSignals();

} // namespace platform::ui
