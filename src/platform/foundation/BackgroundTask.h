#pragma once
// Background tasks: on a phone a task asks the system for time to finish work in the
// background. A desktop never suspends a running program, so a task here is only bookkeeping:
// identifiers are handed out and ended, and tests can see which are held.
#include <cstdint>

namespace platform {

using BackgroundTaskIdentifier = uint32_t;
constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

// Whether the platform offers background tasks at all (it does).
bool backgroundTasksSupported();
BackgroundTaskIdentifier beginBackgroundTask();
void endBackgroundTask(BackgroundTaskIdentifier identifier);
// Tasks begun and not yet ended, process-wide.
int activeBackgroundTaskCount();

// The system framework version that the program compares against to enable features first
// offered by later phone systems (local notifications, HE-AAC v2). This desktop has them all.
double systemFrameworkVersionNumber();
constexpr double kFrameworkVersionWithMultitaskingFeatures = 550.32;

} // namespace platform
