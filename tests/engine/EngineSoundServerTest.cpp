// The real engine playing into a private PulseAudio server that then goes away or hangs, as a
// desktop's sound server can: a later stop returns all the same, within a bounded time.
#include "EngineTestSupport.h"
#include "StreamEngineTestAccess.h"

#include "../platform/audio/PrivatePulseServer.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/IcyStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace enginetest;
using Access = StreamEngineTestAccess;

namespace {

// Ends the test program when the guarded call has not returned in time: a stop that hangs
// would otherwise hang the whole run.
class Watchdog {
public:
    explicit Watchdog(double seconds)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "stop() did not return within %.0f s\n", seconds);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

struct ServerCase {
    const char* name;
    int signal; // what happens to the sound server while the stream plays
};

class EngineSoundServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(EngineSoundServer, StopReturnsAfterTheServerWentAwayOrHung) {
    audiotest::PrivatePulseServer pulse;
    if (!pulse.ready()) {
        GTEST_SKIP() << "pulseaudio is not installed or did not start";
    }
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    setenv("CORVANE_AUDIO_OUTPUT", "pulse", 1);

    fixture::IcyStreamOptions options;
    options.audio = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/tone128.mp3");
    options.burstSeconds = 3;
    options.titles = {"Artist - Title"};
    fixture::FixtureServer server;
    server.route("/stream", fixture::icyStream(options));
    ASSERT_TRUE(server.start()) << server.error();

    auto engine = StreamEngine::initWithURL(server.url("/stream"));
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); })) << "state " << engine->state();
    platform::runMainLoopFor(0.5);

    pulse.signal(GetParam().signal);
    if (GetParam().signal == SIGKILL) {
        // The sink's write fails and the queue stops by itself; then the engine hears of it.
        EXPECT_TRUE(waitFor([&] { return !Access::queueIsRunning(*engine); }));
    }
    platform::runMainLoopFor(2.0); // the failure reaches the engine; a hung server's buffer fills
    {
        Watchdog watchdog(90);
        engine->stop();
    }
    EXPECT_TRUE(engine->isIdle());
    unsetenv("CORVANE_AUDIO_OUTPUT");
    unsetenv("PULSE_SERVER");
}

INSTANTIATE_TEST_SUITE_P(Servers, EngineSoundServer,
                         ::testing::Values(ServerCase{"GoesAway", SIGKILL}, ServerCase{"Hangs", SIGSTOP}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
