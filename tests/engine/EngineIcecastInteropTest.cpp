// Plays from a real Icecast2 server: a private icecast2 on 127.0.0.1 with its own configuration,
// fed by a small source client in this test (HTTP PUT, paced), with titles changed through the
// server's admin interface. Skipped when icecast2 is not installed.
#include "EngineTestSupport.h"
#include "support/fixture/Icecast.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace enginetest;
using namespace fixture::icecast;
namespace fs = std::filesystem;

namespace {

struct MountCase {
    const char* mount;
    const char* contentType;
    const char* file;
    uint32_t sampleRate;
    uint16_t channels;
};

class IcecastInterop : public ::testing::TestWithParam<MountCase> {};

TEST_P(IcecastInterop, PlaysMountWithEveryTitle) {
    if (findIcecast().empty())
        GTEST_SKIP() << "icecast2 is not installed";
    const MountCase& c = GetParam();

    Icecast server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;

    const std::string data = readFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/" + c.file);
    ASSERT_FALSE(data.empty());
    SourceClient source(server.port(), c.mount, c.contentType, data, static_cast<double>(data.size()) / 8.0);
    ASSERT_TRUE(source.connectAndStart(&error)) << error;

    // The mount exists once the server has taken the source; the first title is set before
    // the listener connects.
    // Until the source client is connected the admin request fails; a loaded machine may take a while.
    ASSERT_TRUE(waitFor([&] { return server.setTitle(c.mount, "First Artist - First Song"); }, 60));

    const std::string wavPath = server.dir() + "/decoded.wav";
    setenv("CORVANE_AUDIO_OUTPUT", ("wav:" + wavPath).c_str(), 1);
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:" + std::to_string(server.port()) + c.mount);
    EngineRecorder recorder(engine);
    engine->start();

    EXPECT_TRUE(waitFor([&] { return engine->isPlaying(); })) << "state " << engine->state();
    EXPECT_TRUE(
        waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='First Artist - First Song'"); }));
    ASSERT_TRUE(server.setTitle(c.mount, "Second Artist - Caf\xC3\xA9"));
    EXPECT_TRUE(
        waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='Second Artist - Caf\xC3\xA9'"); }));
    ASSERT_TRUE(server.setTitle(c.mount, "Third Artist - Third Song"));
    EXPECT_TRUE(
        waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='Third Artist - Third Song'"); }));
    EXPECT_TRUE(engine->isPlaying());

    engine->stop();
    drainMainQueue();
    EXPECT_TRUE(engine->isIdle());
    unsetenv("CORVANE_AUDIO_OUTPUT");

    const WavInfo wav = readWav(wavPath);
    ASSERT_TRUE(wav.valid) << wavPath;
    EXPECT_EQ(wav.sampleRate, c.sampleRate);
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_GT(wav.dataBytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Mounts, IcecastInterop,
                         ::testing::Values(MountCase{"/tone.mp3", "audio/mpeg", "tone128.mp3", 44100, 2},
                                           MountCase{"/tone.aac", "audio/aac", "tone-mono.aac", 22050, 1}),
                         [](const auto& info) {
                             return info.index == 0 ? std::string("mp3") : std::string("aac");
                         });

} // namespace
