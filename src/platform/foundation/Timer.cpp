#include "platform/foundation/Timer.h"

#include <QTimer>
#include <atomic>
#include <utility>

namespace platform {

namespace {
std::atomic<int> gActive{0};

// Keeps what an invalidated timer's handler holds until the timer's QTimer is deleted, which
// happens on a later turn of the main loop: a handler that holds its screen must not release it
// inside the callback that invalidated the timer (the screen's own web view or timer callback,
// still running).
class HandlerHolder : public QObject {
public:
    HandlerHolder(std::function<void()> handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

private:
    std::function<void()> handler_;
};
} // namespace

Timer::Timer(double interval, bool repeats, std::function<void()> fire)
    : interval_(interval), repeats_(repeats), fire_(std::move(fire)) {}

std::shared_ptr<Timer> Timer::scheduledTimer(double intervalSeconds, bool repeats, std::function<void()> fire) {
    std::shared_ptr<Timer> t(new Timer(intervalSeconds, repeats, std::move(fire)));
    t->timer_ = new QTimer();
    t->timer_->setTimerType(Qt::PreciseTimer);
    t->timer_->setSingleShot(!repeats);
    t->timer_->setInterval(static_cast<int>(intervalSeconds * 1000.0));
    Timer* raw = t.get();
    QObject::connect(t->timer_, &QTimer::timeout, [raw] {
        if (!raw->isValid())
            return;
        auto fire = raw->fire_; // the handler may invalidate or drop the timer
        if (!raw->repeats_)
            raw->invalidate();
        if (fire)
            fire();
    });
    t->timer_->start();
    ++gActive;
    return t;
}

Timer::~Timer() { invalidate(); }

void Timer::invalidate() {
    if (!timer_)
        return;
    timer_->stop();
    if (fire_)
        new HandlerHolder(std::exchange(fire_, nullptr), timer_);
    timer_->deleteLater();
    timer_ = nullptr;
    --gActive;
}

bool Timer::isValid() const { return timer_ != nullptr; }

int Timer::activeCount() { return gActive.load(); }

} // namespace platform
