// Animated changes of views: what the main loop does while an animation waits out its delay.
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/View.h"

#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Counts the timer events the whole program receives.
class TimerEventCounter : public QObject {
public:
    TimerEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// A change shown for a while and then faded out (a delay of seconds, as the player's song panel
// has) leaves the main loop asleep until the delay is over: nothing moves in that time.
TEST(ViewAnimationTest, DelayWakesNothingUntilItEnds) {
    auto view = std::make_shared<View>();
    view->setAlpha(1.0);
    bool done = false;
    TimerEventCounter counter;
    animateWithDuration(1.0, 10.0, {{view, 0.0, std::nullopt}}, [&](bool) { done = true; });
    platform::runMainLoopFor(0.5);
    EXPECT_LE(counter.count, 1); // an animation driver ticking through it would count ~30
    EXPECT_EQ(view->alpha(), 1.0);
    EXPECT_TRUE(isAnimating(*view));
    EXPECT_FALSE(done);
    // Taken over while still waiting: the view stays as it is, the first one ends unfinished.
    bool secondFinished = false;
    animateWithDuration(0.05, 0.0, {{view, 0.5, std::nullopt}}, [&](bool f) { secondFinished = f; });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return done && secondFinished; }, 10.0));
    EXPECT_EQ(view->alpha(), 0.5);
}

TEST(ViewAnimationTest, DelayedChangeRunsToItsEnd) {
    auto view = std::make_shared<View>();
    view->setAlpha(1.0);
    std::optional<bool> finished;
    double alphaWhenStarted = -1;
    animateWithDuration(0.1, 0.1, {{view, 0.0, std::nullopt}}, [&](bool f) { finished = f; });
    alphaWhenStarted = view->alpha();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return finished.has_value(); }, 10.0));
    EXPECT_EQ(alphaWhenStarted, 1.0);
    EXPECT_TRUE(finished.value_or(false));
    EXPECT_EQ(view->alpha(), 0.0);
    EXPECT_FALSE(isAnimating(*view));
}

} // namespace
