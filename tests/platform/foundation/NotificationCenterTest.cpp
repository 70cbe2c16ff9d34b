/*
 * Checks a notification center whose observers are keyed by an owner pointer, a name and an
 * optional sender; a null sender matches any sender. Observers can be removed by owner alone or by
 * owner, name and sender. Handlers may remove themselves and post during delivery, and removal
 * waits for a handler running on another thread.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndSender) {
    NotificationCenter nc;
    int a = 0, b = 0, any = 0;
    int senderA = 0, senderB = 0;
    nc.addObserver(&a, "n", &senderA, [&](const Notification&) { ++a; });
    nc.addObserver(&b, "n", &senderB, [&](const Notification&) { ++b; });
    // A null sender receives posts from senderA too; looking up a missing key gives an empty
    // string.
    nc.addObserver(&any, "n", nullptr, [&](const Notification& n) {
        ++any;
        EXPECT_EQ(n.value("k"), "v");
        EXPECT_EQ(n.value("missing"), "");
    });
    nc.post("n", &senderA, {{"k", "v"}});
    nc.post("other", &senderA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(any, 1);
    nc.removeObserver(&any);
    // Removing with name "n" and a null sender drops a's entry even though it was registered with
    // senderA, leaving only b's observer.
    nc.removeObserver(&a, "n", nullptr);
    nc.post("n", &senderA, {{"k", "v"}});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(any, 1);
    EXPECT_EQ(nc.observerCount(), 1u);
}

TEST(NotificationCenter, HandlerMayRemoveItselfAndPostAgain) {
    NotificationCenter nc;
    int calls = 0;
    int token;
    nc.addObserver(&token, "n", nullptr, [&](const Notification&) {
        ++calls;
        nc.removeObserver(&token);
        // The nested post runs during delivery, after removal, and calls stays 1, so it is not
        // delivered again.
        nc.post("n", nullptr); // no longer registered: not delivered again
    });
    nc.post("n", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemoveWaitsForHandlerOnAnotherThread) {
    NotificationCenter nc;
    std::atomic<bool> inside{false}, finished{false};
    int token;
    nc.addObserver(&token, "n", nullptr, [&](const Notification&) {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    });
    std::thread poster([&] { nc.post("n", nullptr); });
    // Spins until the handler has started on the poster thread, so the removal overlaps it.
    while (!inside)
        std::this_thread::yield();
    nc.removeObserver(&token);
    // removeObserver returned only after the handler finished its 100 ms sleep.
    EXPECT_TRUE(finished); // the observer can be freed safely now
    poster.join();
}
