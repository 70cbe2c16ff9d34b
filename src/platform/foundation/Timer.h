#pragma once
// Repeating or one-shot timers on the main run loop. Create, fire and invalidate on the
// main thread only. A timer that is not invalidated fires until its last owner drops it.
// Invalidating (or dropping) a timer lets go of its handler, and of what the handler holds, only
// on a later turn of the main loop, after the callback that invalidated it has returned.
#include <functional>
#include <memory>

class QTimer;

namespace platform {

class Timer {
public:
    static std::shared_ptr<Timer> scheduledTimer(double intervalSeconds, bool repeats, std::function<void()> fire);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const;
    double interval() const { return interval_; }

    // Timers scheduled and not yet invalidated or finished, process-wide (for tests).
    static int activeCount();

private:
    Timer(double interval, bool repeats, std::function<void()> fire);
    double interval_;
    bool repeats_;
    std::function<void()> fire_;
    QTimer* timer_ = nullptr;
};

} // namespace platform
