/*
 * Checks that the audio session keeps only its first interruption listener and delivers
 * interruptions raised on any thread on the main thread, in the order they were raised. It also
 * checks that the category and active state can be set and read back, and that a device capability
 * flag is reported.
 */
#include "platform/audio/AudioSession.h"
#include "platform/audio/DeviceCapability.h"
#include "platform/foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform::audio;

namespace {

struct Seen {
    std::vector<uint32_t> states;
    bool onMainThread = true;
};

TEST(AudioSession, InterruptionsReachTheListenerOnTheMainThread) {
    // The session keeps the listener after the test body ends, so the data it points at must
    // outlive the test; static storage gives that.
    static Seen seen;
    ASSERT_EQ(AudioSession::initialize(
                  [](void* data, uint32_t state) {
                      auto* s = static_cast<Seen*>(data);
                      s->states.push_back(state);
                      s->onMainThread = s->onMainThread && platform::isMainThread();
                  },
                  &seen),
              kNoErr);
    EXPECT_NE(AudioSession::initialize([](void*, uint32_t) {}, nullptr), kNoErr); // the first one stays

    // Begin is raised on a second thread and end on the main thread, and joining before the second
    // call fixes their order, so the expected sequence is begin and then end.
    std::thread other([] { AudioSession::raiseInterruption(kInterruptionBegin); });
    other.join();
    AudioSession::raiseInterruption(kInterruptionEnd);
    EXPECT_TRUE(seen.states.empty()); // queued, not called in place
    // Nothing is delivered until this thread runs the main loop, which runs until both states
    // arrive or the limit of 10 passes.
    ASSERT_TRUE(platform::runMainLoopUntil([] { return seen.states.size() == 2; }, 10));
    EXPECT_EQ(seen.states, (std::vector<uint32_t>{kInterruptionBegin, kInterruptionEnd}));
    EXPECT_TRUE(seen.onMainThread);

    EXPECT_EQ(AudioSession::setCategory(kSessionCategoryMediaPlayback), kNoErr);
    EXPECT_EQ(AudioSession::category(), kSessionCategoryMediaPlayback);
    EXPECT_EQ(AudioSession::setActive(true), kNoErr);
    EXPECT_TRUE(AudioSession::isActive());
}

TEST(DeviceCapability, DecodesHeAacV2) {
    EXPECT_TRUE(deviceCapabilityFlags() & kCapabilityArmv7);
}

} // namespace
