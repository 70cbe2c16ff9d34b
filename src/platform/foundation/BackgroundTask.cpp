/*
 * Hands out task identifiers from a counter and keeps the unended ones in a set, both under one
 * mutex, so any thread may begin, end or count tasks.
 */
#include "platform/foundation/BackgroundTask.h"

#include <atomic>
#include <mutex>
#include <set>

namespace platform {

namespace {
std::mutex gMutex;
std::set<BackgroundTaskIdentifier> gActive;
BackgroundTaskIdentifier gNext = 1;
} // namespace

bool backgroundTasksSupported() { return true; }

BackgroundTaskIdentifier beginBackgroundTask() {
    std::lock_guard<std::mutex> lock(gMutex);
    BackgroundTaskIdentifier id = gNext++;
    // Skips kInvalidBackgroundTask when the counter wraps around.
    if (gNext == kInvalidBackgroundTask)
        gNext = 1;
    gActive.insert(id);
    return id;
}

void endBackgroundTask(BackgroundTaskIdentifier identifier) {
    std::lock_guard<std::mutex> lock(gMutex);
    // Ending an unknown or already ended identifier changes nothing.
    gActive.erase(identifier);
}

int activeBackgroundTaskCount() {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(gActive.size());
}

double systemFrameworkVersionNumber() { return 1200.0; }

} // namespace platform
