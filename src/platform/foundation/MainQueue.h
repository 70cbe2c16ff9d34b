#pragma once
// The main run loop and the two dispatch queues.
//
// The main run loop is the Qt event loop of the process's QCoreApplication (created by the
// application object, or by a test's main). dispatchMain() may be called from any thread and
// returns at once; tasks run on the main thread in the order they were queued.
#include <functional>
#include <string>

namespace platform {

// Queues a task for the main thread. Without a QCoreApplication the task is dropped with a log line.
void dispatchMain(std::function<void()> task);
// Runs a task on a shared pool of background threads.
void dispatchBackground(std::function<void()> task);

bool isMainThread();

// Names the calling thread (visible in debuggers and /proc).
void setCurrentThreadName(const std::string& name);
std::string currentThreadName();

// Runs the main loop (main thread only) until the predicate holds or the time-out passes;
// answers the predicate's last value. Used by tools and tests that drive the loop themselves,
// outside any callback: each turn also carries out the deferred deletions (deleteLater) that
// are due, as the running loop does.
bool runMainLoopUntil(const std::function<bool()>& predicate, double timeoutSeconds);
// Runs the main loop for a fixed time.
void runMainLoopFor(double seconds);

} // namespace platform
