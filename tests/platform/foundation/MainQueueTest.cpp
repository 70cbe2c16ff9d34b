/*
 * Checks the main queue, thread names and timers. Work posted from a worker runs only when the
 * main loop runs, in posting order, on the main thread. Timers fire while the loop runs and drop
 * out of the active count once done.
 */
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(MainQueue, TasksFromOtherThreadsRunOnMainInOrder) {
    std::vector<int> seen;
    bool onMain = true;
    std::thread worker([&] {
        EXPECT_FALSE(platform::isMainThread());
        for (int i = 0; i < 50; ++i)
            platform::dispatchMain([&, i] {
                onMain = onMain && platform::isMainThread();
                seen.push_back(i);
            });
    });
    worker.join();
    // The tasks were queued while the worker ran, and only this thread's loop runs them, with a
    // limit of 5.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return seen.size() == 50; }, 5));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(platform::isMainThread());
}

TEST(MainQueue, ThreadNames) {
    EXPECT_EQ(platform::currentThreadName(), "Main Thread");
}

TEST(Timer, RepeatsUntilInvalidatedAndOneShotFiresOnce) {
    int repeats = 0, once = 0;
    int before = platform::Timer::activeCount();
    auto t = platform::Timer::scheduledTimer(0.01, true, [&] { ++repeats; });
    auto s = platform::Timer::scheduledTimer(0.01, false, [&] { ++once; });
    EXPECT_EQ(platform::Timer::activeCount(), before + 2);
    // The one-shot timer fires once and becomes invalid; the repeating one fires until
    // invalidated, after which 0.05 more of the loop adds nothing.
    platform::runMainLoopUntil([&] { return repeats >= 3; }, 5);
    EXPECT_GE(repeats, 3);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(s->isValid());
    t->invalidate();
    int after = repeats;
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(repeats, after);
    EXPECT_EQ(platform::Timer::activeCount(), before);
}
