// The queue playing into a real PulseAudio server: a private one, started here with a null sink
// and a socket of its own, so the test needs no sound card and never touches the user's server.
#include "PrivatePulseServer.h"
#include "QueuePlayer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace audiotest;

namespace {

TEST(PulseSink, PlaysAFileThroughAPrivateServer) {
    PrivatePulseServer server;
    if (!server.ready()) {
        GTEST_SKIP() << "pulseaudio is not installed or did not start";
    }
    setenv("PULSE_SERVER", server.server().c_str(), 1);
    ScopedOutput output("pulse", "1");
    Player player("tone16k.mp3");
    // Two seconds of the file, then play out and stop.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(player.enqueueNext());
    }
    ASSERT_EQ(player.queue().start(), kNoErr);
    ASSERT_TRUE(player.waitFor([&] { return player.running_; }));
    double t = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while ((player.queue().getCurrentTime(&t) != kNoErr || t <= 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(t, 0);
    ASSERT_EQ(player.queue().flush(), kNoErr);
    ASSERT_EQ(player.queue().stop(false), kNoErr);
    EXPECT_TRUE(player.waitFor([&] { return !player.running_ && player.runningChanges_ == 2; }));
    EXPECT_EQ(player.returned(), 16);
    unsetenv("PULSE_SERVER");
}

} // namespace
