// The real engine against the fixture server on 127.0.0.1: states, metadata, controls,
// failures, interruptions and restarts, as a listener meets them.
#include "EngineTestSupport.h"
#include "StreamEngineTestAccess.h"

#include "platform/audio/AudioSession.h"
#include "platform/audio/FrameHeader.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <atomic>

using namespace enginetest;
using Access = StreamEngineTestAccess;
using fixture::IcyStreamOptions;

namespace {

std::shared_ptr<const std::string> audioFile(const std::string& name) {
    auto data = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/" + name);
    EXPECT_TRUE(data && !data->empty()) << name;
    return data;
}

// A server with one route, started.
struct Server {
    explicit Server(fixture::Handler handler, fixture::FixtureServer::Options options = {})
        : server(options) {
        server.route("/stream", std::move(handler));
        EXPECT_TRUE(server.start()) << server.error();
    }
    std::string url() const { return server.url("/stream"); }
    fixture::FixtureServer server;
};

// A live stream as most stations send it: a burst, then paced, titles in the metadata.
IcyStreamOptions liveStream(const std::string& file, const std::string& contentType = "audio/mpeg") {
    IcyStreamOptions o;
    o.audio = audioFile(file);
    o.contentType = contentType;
    o.burstSeconds = 3;
    o.metaInterval = 8192;
    o.titles = {"Artist One - Song One", "Artist Two - Song Two"};
    o.titleEveryBlocks = 2;
    return o;
}

using enginetest::ScopedEnv;

// Starts the engine and waits until it has ended by itself, with no error, at the end of the stream.
void playsToACleanEnd(StreamEngine& engine) {
    engine.start();
    ASSERT_TRUE(waitFor([&] { return engine.isIdle(); })) << "state " << engine.state();
    drainMainQueue();
    EXPECT_EQ(Access::errorCode(engine), 0);
    EXPECT_EQ(Access::stopReason(engine), StreamerStopEndOfStream);
}

void expectStopsToIdle(StreamEngine& engine, EngineRecorder& recorder, bool wasPlaying) {
    engine.stop();
    EXPECT_TRUE(engine.isIdle());
    if (wasPlaying) {
        // The change to 7 was made on the main thread, so it was observed before stop returned.
        EXPECT_TRUE(recorder.sawState(StreamerStateStopping));
    }
    drainMainQueue();
    const auto states = recorder.states();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), StreamerStateIdle);
}

// ---- playing ----------------------------------------------------------------------------

struct PlayCase {
    const char* name;
    IcyStreamOptions::Form form;
    const char* file;
    const char* contentType;
    uint32_t channels;
};

class EnginePlays : public ::testing::TestWithParam<PlayCase> {};

TEST_P(EnginePlays, ReportsStatesMetadataProgressAndLevels) {
    const PlayCase& c = GetParam();
    IcyStreamOptions options = liveStream(c.file, c.contentType);
    options.form = c.form;
    Server server(fixture::icyStream(options));

    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    EXPECT_EQ(engine->progress(), 0.0);
    engine->setMeteringEnabled(true); // no queue yet: no effect
    EXPECT_FALSE(engine->isMeteringEnabled());

    engine->start();
    EXPECT_EQ(recorder.states(), std::vector<int>{StreamerStateStartingThread}); // posted synchronously
    ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); })) << "state " << engine->state();
    drainMainQueue();
    const auto states = recorder.states();
    EXPECT_TRUE(isSubsequence(states, {1, 2, 4, 5})) << testing::PrintToString(states);
    EXPECT_EQ(states.back(), StreamerStatePlaying);

    EXPECT_EQ(engine->bitRate(), 0xFFFFFFFFu);
    EXPECT_EQ(engine->numberOfChannels(), c.channels);
    EXPECT_FALSE(engine->isWaiting());

    EXPECT_TRUE(
        waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='Artist One - Song One';"); }));

    const double before = engine->progress();
    EXPECT_TRUE(waitFor([&] { return engine->progress() > before + 0.2; }));

    engine->setMeteringEnabled(true);
    EXPECT_TRUE(engine->isMeteringEnabled());
    EXPECT_TRUE(waitFor([&] { return engine->averagePowerForChannel(0) > 0.0f; }));
    EXPECT_EQ(engine->averagePowerForChannel(c.channels), 0.0f); // beyond the last channel
    engine->setMeteringEnabled(false);
    EXPECT_EQ(engine->averagePowerForChannel(0), 0.0f);

    expectStopsToIdle(*engine, recorder, true);
    EXPECT_EQ(Access::stopReason(*engine), StreamerStopUser);
    EXPECT_EQ(Access::errorCode(*engine), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EnginePlays,
    ::testing::Values(PlayCase{"FormA_MP3", IcyStreamOptions::Form::Http, "tone128.mp3", "audio/mpeg", 2},
                      PlayCase{"FormB_MP3", IcyStreamOptions::Form::Icy, "tone128.mp3", "audio/mpeg", 2},
                      PlayCase{"AAC", IcyStreamOptions::Form::Http, "tone.aac", "audio/aac", 2},
                      PlayCase{"MonoAAC", IcyStreamOptions::Form::Http, "tone-mono.aac", "audio/aacp", 1},
                      PlayCase{"ScannerMP3", IcyStreamOptions::Form::Icy, "tone16k.mp3", "audio/mpeg", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- start-up and buffer sizes --------------------------------------------------------------

struct StartCase {
    const char* name;
    const char* file;
    const char* contentType;
};

class EngineStart : public ::testing::TestWithParam<StartCase> {};

// The buffers that start the queue hold about one second of audio on every stream, every packet
// fits its buffer (also when the frames grow after a quiet start), and the stream plays to its end.
TEST_P(EngineStart, HoldsAboutOneSecondAndEveryPacketFits) {
    const StartCase& c = GetParam();
    ScopedEnv fast("CORVANE_NULL_SINK_SPEED", "8");
    IcyStreamOptions options = liveStream(c.file, c.contentType);
    options.bitRateKbps = 0; // the whole file at once
    options.after = IcyStreamOptions::After::End;
    options.afterBytes = options.audio->size();
    Server server(fixture::icyStream(options));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    ASSERT_NO_FATAL_FAILURE(playsToACleanEnd(*engine));
    const StreamEngine::BufferFigures figures = engine->bufferFigures();
    EXPECT_GE(figures.heldSecondsAtStart, 0.95);
    EXPECT_LE(figures.heldSecondsAtStart, 1.1);
    EXPECT_GT(figures.largestPacket, 0u);
    EXPECT_LE(figures.largestPacket, figures.bufferCapacity);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EngineStart,
    ::testing::Values(StartCase{"ScannerMP3_16k", "tone16k.mp3", "audio/mpeg"},
                      StartCase{"MP3_128k", "tone128.mp3", "audio/mpeg"},
                      StartCase{"AAC_64k", "tone64.aac", "audio/aac"},
                      StartCase{"VbrMP3GrowingWithoutXing", "vbr-growing.mp3", "audio/mpeg"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- metadata, to the byte ----------------------------------------------------------------

std::string block(const std::string& text) {
    const size_t length = (text.size() + 15) / 16;
    std::string b(1, static_cast<char>(length));
    b += text;
    b.append(length * 16 - text.size(), '\0');
    return b;
}

// Audio from a file with the given metadata blocks after each `interval` audio bytes, and empty
// blocks after that, `audioBytes` audio bytes in all.
std::string icyBody(const std::string& audio, uint32_t interval, const std::vector<std::string>& blocks,
                    size_t audioBytes) {
    std::string body;
    size_t position = 0;
    size_t index = 0;
    while (position < audioBytes) {
        const size_t n = std::min<size_t>(interval, audioBytes - position);
        body.append(audio, position % audio.size(), n);
        position += n;
        if (n == interval)
            body += index < blocks.size() ? blocks[index++] : std::string(1, '\0');
    }
    return body;
}

struct MetadataCase {
    const char* name;
    std::string head;
    bool separatesMetadata;
    std::vector<size_t> headCuts = {}; // the head is sent in pieces cut here (each its own read)
};

const std::string kFormBHead = "ICY 200 OK\r\nicy-name: Test\r\nicy-metaint: 4000\r\nicy-br: 128\r\n\r\n";

// A form-B head of exactly `size` bytes (a long station name fills it up).
std::string formBHeadOfSize(size_t size) {
    const std::string start = "ICY 200 OK\r\nicy-name: ";
    const std::string end = "\r\nicy-metaint: 4000\r\n\r\n";
    return start + std::string(size - start.size() - end.size(), 'N') + end;
}

class EngineMetadata : public ::testing::TestWithParam<MetadataCase> {};

// Every block arrives once, in order, after its last byte (also when it spans reads); an empty
// block gives nothing; Latin-1 and UTF-8 titles arrive alike; the end of the response plays out
// and ends with 7, 8, 0 and stop reason 1.
TEST_P(EngineMetadata, BlocksArriveInOrderAndTheEndPlaysOut) {
    const MetadataCase& c = GetParam();
    ScopedEnv fast("CORVANE_NULL_SINK_SPEED", "8");
    const auto audio = audioFile("tone128.mp3");
    const std::string longTitle = "StreamTitle='" + std::string(4000, 'L') + "';";
    const std::vector<std::string> blocks = {block("StreamTitle='Alpha';"),
                                             std::string(1, '\0'),
                                             block(longTitle),
                                             block("StreamTitle='Caf\xC3\xA9';"),
                                             block("StreamTitle='Caf\xE9';"),
                                             block("StreamTitle='Omega';")};
    const std::string body = icyBody(*audio, 4000, blocks, 100000);
    std::vector<std::string> pieces;
    size_t from = 0;
    for (const size_t cut : c.headCuts) {
        pieces.push_back(c.head.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(c.head.substr(from));
    for (size_t i = 0; i < body.size(); i += 16384)
        pieces.push_back(body.substr(i, 16384));
    Server server(fixture::rawResponse(pieces, fixture::RawEnding::Close));

    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isIdle(); })) << "state " << engine->state();
    drainMainQueue();

    const std::vector<std::string> expected =
        c.separatesMetadata
            ? std::vector<std::string>{"StreamTitle='Alpha';", longTitle, "StreamTitle='Caf\xC3\xA9';",
                                       "StreamTitle='Caf\xC3\xA9';", "StreamTitle='Omega';"}
            : std::vector<std::string>{};
    EXPECT_EQ(recorder.metadata(), expected);
    EXPECT_EQ(Access::errorCode(*engine), 0);
    EXPECT_EQ(Access::stopReason(*engine), StreamerStopEndOfStream);
    EXPECT_EQ(engine->bitRate(), 0xFFFFFFFFu);
    const auto states = recorder.states();
    // (The stopping state itself may be over before its queued post runs: the stop reason above
    // tells that the end was played out.)
    EXPECT_TRUE(isSubsequence(states, {1, 2, 4, 5, 6, 5, 7, 8, 0})) << testing::PrintToString(states);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, EngineMetadata,
    ::testing::Values(MetadataCase{"FormA",
                                   "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 4000\r\n\r\n",
                                   true},
                      MetadataCase{"FormBLowerCaseStatusUpperCaseName",
                                   "icy 200 ok\r\nicy-name: Test\r\nICY-METAINT: 4000\r\nicy-br: 128\r\n\r\n",
                                   true},
                      MetadataCase{"FormBSpaceBeforeColonIsNotTheInterval",
                                   "ICY 200 OK\r\nicy-name: Test\r\nicy-metaint : 4000\r\n\r\n", false},
                      MetadataCase{"FormBEmptyLineInALaterRead", kFormBHead, true, {kFormBHead.size() - 2}},
                      MetadataCase{"FormBReadsEndInsideTheEmptyLine", kFormBHead, true,
                                   {kFormBHead.size() - 3, kFormBHead.size() - 1}},
                      MetadataCase{"FormBReadEndsInsideTheMetaintLine", kFormBHead, true,
                                   {kFormBHead.find("4000") + 2}},
                      MetadataCase{"FormBReadEndsAfterTheMetaintName", kFormBHead, true,
                                   {kFormBHead.find("metaint") + 4, kFormBHead.find(": 4000") + 1}},
                      MetadataCase{"FormBHeadOf2049Bytes", formBHeadOfSize(2049), true},
                      MetadataCase{"FormBHeadOf2050Bytes", formBHeadOfSize(2050), true}),
    [](const auto& info) { return std::string(info.param.name); });

// A response shorter than the start threshold: its end starts the queue (state 3, then 4), and
// what it held is played out before the engine goes idle.
TEST(EngineEnd, ShortResponseIsPlayedOut) {
    const std::string wavPath = std::string(std::getenv("HOME")) + "/short.wav";
    ScopedEnv output("CORVANE_AUDIO_OUTPUT", "wav:" + wavPath); // paced in real time
    const auto audio = audioFile("tone128.mp3");
    // 8000 bytes of 128 kbit/s MP3: half a second, fewer buffers than start the queue.
    Server server(fixture::rawResponse(
        {"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", audio->substr(0, 8000)}));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    ASSERT_NO_FATAL_FAILURE(playsToACleanEnd(*engine));
    const auto states = recorder.states();
    EXPECT_TRUE(isSubsequence(states, {1, 2, 3, 4, 5, 7, 8, 0})) << testing::PrintToString(states);
    EXPECT_TRUE(recorder.sawState(StreamerStatePlaying)) << testing::PrintToString(states);

    const WavInfo wav = readWav(wavPath);
    ASSERT_TRUE(wav.valid);
    const double seconds = wav.seconds();
    EXPECT_GT(seconds, 0.4) << testing::PrintToString(states); // what the response held was heard
}

// The first `count` whole MPEG frames of a file (after any ID3 tag), as a stream body.
std::string firstFrames(const std::string& file, size_t count) {
    size_t at = 0;
    if (file.compare(0, 3, "ID3") == 0 && file.size() >= 10)
        at = 10 + ((size_t(file[6] & 0x7f) << 21) | (size_t(file[7] & 0x7f) << 14) |
                   (size_t(file[8] & 0x7f) << 7) | size_t(file[9] & 0x7f));
    const size_t start = at;
    platform::audio::FrameHeader header;
    for (size_t n = 0; n < count && at < file.size(); ++n) {
        if (!platform::audio::parseFrameHeader(reinterpret_cast<const uint8_t*>(file.data()) + at,
                                               file.size() - at, &header))
            break;
        at += header.frameLength;
    }
    return file.substr(start, std::min(at, file.size()) - start);
}

// Streams shorter than the start threshold, a frame longer each: the end starts the queue, the
// stream is reported playing while what came plays, and it ends as a stream that ended.
TEST(EngineEnd, EveryStreamShorterThanTheThresholdIsReportedPlaying) {
    ScopedEnv fast("CORVANE_NULL_SINK_SPEED", "8");
    const auto audio = audioFile("tone128.mp3");
    for (size_t frames = 3; frames <= 16; ++frames) {
        SCOPED_TRACE(testing::Message() << frames << " frames");
        Server server(fixture::rawResponse(
            {"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + firstFrames(*audio, frames)}));
        auto engine = StreamEngine::initWithURL(server.url());
        EngineRecorder recorder(engine);
        ASSERT_NO_FATAL_FAILURE(playsToACleanEnd(*engine));
        const auto states = recorder.states();
        EXPECT_TRUE(recorder.sawState(StreamerStatePlaying)) << testing::PrintToString(states);
        EXPECT_TRUE(isSubsequence(states, {1, 2, 3, 4, 5, 7, 8, 0})) << testing::PrintToString(states);
    }
}

// A stream that opens with an ID3 tag and an encoder's tag frame (Info), read in pieces smaller
// than a frame, as a slow link delivers it: it plays.
TEST(EngineEnd, TaggedStreamInPiecesSmallerThanAFramePlays) {
    ScopedEnv fast("CORVANE_NULL_SINK_SPEED", "8");
    const auto audio = audioFile("tone128.mp3"); // 418-byte frames
    std::vector<std::string> pieces{"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n"};
    for (size_t i = 0; i < 6000; i += 300)
        pieces.push_back(audio->substr(i, 300));
    Server server(fixture::rawResponse(pieces));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    ASSERT_NO_FATAL_FAILURE(playsToACleanEnd(*engine));
    const auto states = recorder.states();
    EXPECT_TRUE(isSubsequence(states, {1, 2, 3, 4, 5, 7, 8, 0})) << testing::PrintToString(states);
}

// An encoder that restarts with other settings mid-stream (MP3 at 44.1 kHz stereo, then MP3 at
// 22.05 kHz mono, then AAC at 44.1 kHz stereo, 2 s each): the stream plays on through both.
TEST(EngineEnd, EncoderChangesPlayOn) {
    const std::string wavPath = std::string(std::getenv("HOME")) + "/encoder-change.wav";
    ScopedEnv output("CORVANE_AUDIO_OUTPUT", "wav:" + wavPath);
    ScopedEnv fast("CORVANE_NULL_SINK_SPEED", "8");
    IcyStreamOptions options = liveStream("encoder-change.mp3");
    options.bitRateKbps = 0; // the whole stream at once
    options.after = IcyStreamOptions::After::End;
    options.afterBytes = options.audio->size();
    Server server(fixture::icyStream(options));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    ASSERT_NO_FATAL_FAILURE(playsToACleanEnd(*engine));
    const WavInfo wav = readWav(wavPath);
    ASSERT_TRUE(wav.valid);
    const double seconds = wav.seconds();
    EXPECT_GT(seconds, 5.5); // of 6: short gaps at the changes at most
}

// An "ICY 200 OK" answer is read as such also when it comes through a redirect, or when its
// status line arrives in pieces.
TEST(EngineIcyAnswer, SeparatesMetadataAfterARedirectOrASplitStatusLine) {
    IcyStreamOptions options = liveStream("tone128.mp3");
    options.form = IcyStreamOptions::Form::Icy;
    options.titleInEveryBlock = true;
    options.headSplits = {7};
    Server server(fixture::icyStream(options));
    {
        auto engine = StreamEngine::initWithURL(server.url());
        EngineRecorder recorder(engine);
        engine->start();
        ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); })) << "state " << engine->state();
        EXPECT_TRUE(waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='Artist "); }));
        expectStopsToIdle(*engine, recorder, true);
    }
    server.server.route("/moved", fixture::rawResponse({"HTTP/1.1 302 Found\r\nLocation: " + server.url() +
                                                        "\r\nContent-Length: 0\r\n\r\n"}));
    auto engine = StreamEngine::initWithURL(server.server.url("/moved"));
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); })) << "state " << engine->state();
    EXPECT_TRUE(waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='Artist "); }));
    expectStopsToIdle(*engine, recorder, true);
    EXPECT_EQ(Access::errorCode(*engine), 0);
}

// A response that ends while the queue waits for more audio (state 6): what it holds is
// played out and the engine goes idle on its own.
TEST(EngineEnd, EndWhileBufferingPlaysOutAndEnds) {
    ScopedEnv fast("CORVANE_NULL_SINK_SPEED", "16"); // the queue plays far faster than audio comes
    IcyStreamOptions options = liveStream("tone128.mp3");
    options.bitRateKbps = 64;
    options.burstSeconds = 4; // enough to start the queue
    options.after = IcyStreamOptions::After::End;
    options.afterBytes = 40000; // the burst, then about a second of too little audio to restart
    Server server(fixture::icyStream(options));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    ASSERT_NO_FATAL_FAILURE(playsToACleanEnd(*engine));
    const auto states = recorder.states();
    EXPECT_TRUE(isSubsequence(states, {1, 2, 4, 5, 6, 7, 8, 0})) << testing::PrintToString(states);
}

// ---- servers that do not offer metadata -------------------------------------------------------

TEST(EngineNanocaster, PlaysWithoutMetadataOnlyWhenTheServerFieldBeginsWithIt) {
    for (const std::string serverField : {"Nanocaster/2.3", "Icecast (Nanocaster compatible)"}) {
        SCOPED_TRACE(serverField);
        IcyStreamOptions options = liveStream("tone128.mp3");
        options.server = serverField;
        options.titleInEveryBlock = true;
        Server server(fixture::icyStream(options));
        auto engine = StreamEngine::initWithURL(server.url());
        EngineRecorder recorder(engine);

        testing::internal::CaptureStderr();
        engine->start();
        const bool played = waitFor([&] { return engine->isPlaying(); });
        platform::runMainLoopFor(0.5);
        engine->stop();
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(played);
        const bool excluded = serverField.rfind("Nanocaster", 0) == 0;
        EXPECT_EQ(log.find("Wrong stream type - can not continue to parse") != std::string::npos, excluded);
        EXPECT_EQ(recorder.metadata().empty(), excluded);
    }
}

// ---- controls -------------------------------------------------------------------------------

TEST(EngineControls, PauseTogglesAndStartResumes) {
    Server server(fixture::icyStream(liveStream("tone128.mp3")));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); }));

    engine->pause();
    EXPECT_TRUE(engine->isPaused());
    EXPECT_FALSE(engine->isWaiting());
    engine->pause();
    EXPECT_TRUE(engine->isPlaying());
    engine->pause();
    EXPECT_TRUE(engine->isPaused());
    engine->start(); // resumes
    EXPECT_TRUE(engine->isPlaying());
    engine->start(); // nothing while playing
    EXPECT_TRUE(engine->isPlaying());

    // Stopped while paused, it still returns and ends idle.
    engine->pause();
    EXPECT_TRUE(engine->isPaused());
    expectStopsToIdle(*engine, recorder, true);
    EXPECT_EQ(Access::errorCode(*engine), 0);
}

// The sound output can fail and stop the queue on its own (a sound server that goes away);
// a later stop must still return.
TEST(EngineControls, StopReturnsAfterTheOutputStoppedOnItsOwn) {
    // Two seconds of audio, then the server goes quiet: the engine plays them out and rebuffers.
    IcyStreamOptions options = liveStream("tone128.mp3");
    options.burstSeconds = 2;
    options.bitRateKbps = 0;
    options.after = IcyStreamOptions::After::Stall;
    options.afterBytes = 32000;
    Server server(fixture::icyStream(options));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->state() == StreamerStateBuffering; })) << engine->state();
    // The output fails now: the queue stops without being asked, and the engine hears of it.
    ASSERT_TRUE(Access::stopQueueBehindTheEnginesBack(*engine));
    platform::runMainLoopFor(1.0);
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        // A stop that never returns would hang the whole run.
        for (int i = 0; i < 600 && !returned.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!returned.load()) {
            std::fprintf(stderr, "stop() did not return within 60 s\n");
            std::abort();
        }
    });
    expectStopsToIdle(*engine, recorder, true);
    returned = true;
    watchdog.join();
}

TEST(EngineControls, StopRightAfterStart) {
    Server server(fixture::icyStream(liveStream("tone128.mp3")));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    engine->start();
    engine->stop();
    EXPECT_TRUE(engine->isIdle());
    EXPECT_EQ(Access::errorCode(*engine), 0);
    EXPECT_EQ(Access::stopReason(*engine), StreamerStopUser);
}

// A server that answers and then sends nothing: the engine waits for data, and stop returns.
TEST(EngineControls, StalledServerWaitsAndStopReturns) {
    IcyStreamOptions options = liveStream("tone128.mp3");
    options.burstSeconds = 0;
    options.after = IcyStreamOptions::After::Stall;
    options.afterBytes = 3000;
    Server server(fixture::icyStream(options));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(server.server.waitForRequests(1, kWait));
    platform::runMainLoopFor(1.0);
    EXPECT_EQ(engine->state(), StreamerStateWaitingForData);
    EXPECT_TRUE(engine->isWaiting());
    engine->pause(); // nothing while waiting for data
    EXPECT_EQ(engine->state(), StreamerStateWaitingForData);
    expectStopsToIdle(*engine, recorder, false);
    EXPECT_EQ(Access::errorCode(*engine), 0);

    // The request carried the one header the engine sets.
    const auto requests = server.server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].headerField("icy-metadata").value_or(""), "1");
}

// ---- failures -----------------------------------------------------------------------------

int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

struct FailureCase {
    const char* name;
    std::function<fixture::Handler()> handler; // nullptr: no route (the server answers 404)
    std::vector<int> acceptedErrors;
};

class EngineFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(EngineFails, EndsIdleWithTheError) {
    const FailureCase& c = GetParam();
    fixture::FixtureServer server;
    if (c.handler)
        server.route("/stream", c.handler());
    ASSERT_TRUE(server.start());
    auto engine = StreamEngine::initWithURL(server.url("/stream"));
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isIdle(); })) << "state " << engine->state();
    drainMainQueue();
    const int error = Access::errorCode(*engine);
    EXPECT_NE(std::find(c.acceptedErrors.begin(), c.acceptedErrors.end(), error), c.acceptedErrors.end())
        << error;
    EXPECT_FALSE(recorder.sawState(StreamerStatePlaying));
    EXPECT_TRUE(recorder.alerts().empty());
    EXPECT_TRUE(recorder.metadata().empty());
}

const char* const kHead = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 8192\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Responses, EngineFails,
    ::testing::Values(
        FailureCase{"EndsBeforeAnyAudio", [] { return fixture::rawResponse({kHead}); }, {7}},
        FailureCase{"NotFound", nullptr, {StreamerErrorHTTPStatus}},
        FailureCase{
            "GarbageAnswer", [] { return fixture::rawResponse({fixture::garbageBytes(20000)}); }, {7, 4}},
        FailureCase{"GarbageBody",
                    [] {
                        return fixture::rawResponse({"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n",
                                                     fixture::garbageBytes(60000)});
                    },
                    {7, 4}},
        FailureCase{
            "ConnectionReset",
            [] {
                auto audio = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/tone128.mp3");
                return fixture::rawResponse({kHead, audio->substr(0, 3000)}, fixture::RawEnding::Reset);
            },
            {StreamerErrorConnectionLost}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineFailures, RefusedConnection) {
    // The request opens without waiting for the server, so a refused connection arrives as an
    // error event of the open stream: the connection failed, no alert.
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:" + std::to_string(closedPort()) + "/stream");
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }));
    drainMainQueue();
    EXPECT_EQ(Access::errorCode(*engine), StreamerErrorNetworkConnection);
    EXPECT_EQ(engine->failureText(), "Network connection failed");
    EXPECT_TRUE(recorder.alerts().empty());
}

// An address that is not http or https (a playlist may name a local file) is refused as such,
// not said as a read stream that could not be set up.
TEST(EngineFailures, AddressThatIsNotHttpIsNotAllowed) {
    for (const char* address : {"ftp://127.0.0.1/stream", "file:///etc/passwd", "/etc/passwd"}) {
        auto engine = StreamEngine::initWithURL(address);
        EngineRecorder recorder(engine);
        engine->start();
        ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }));
        drainMainQueue();
        EXPECT_TRUE(recorder.alerts().empty()) << address;
        EXPECT_EQ(Access::errorCode(*engine), StreamerErrorAddressNotAllowed) << address;
        EXPECT_EQ(engine->failureText(), "The stream's address is not allowed.");
        EXPECT_FALSE(recorder.sawState(StreamerStateWaitingForData));
    }
}

// A failed engine stays failed: started again, it passes through 1 and 2 back to 0.
TEST(EngineFailures, FailedEngineRestartsToIdleWithoutPlaying) {
    fixture::FixtureServer server; // every path: 404
    ASSERT_TRUE(server.start());
    auto engine = StreamEngine::initWithURL(server.url("/missing"));
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }));
    ASSERT_EQ(Access::errorCode(*engine), StreamerErrorHTTPStatus);

    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }));
    drainMainQueue();
    EXPECT_TRUE(recorder.sawState(StreamerStateStartingThread));
    EXPECT_EQ(recorder.states().back(), StreamerStateIdle);
    EXPECT_FALSE(recorder.sawState(StreamerStatePlaying));
    EXPECT_EQ(Access::errorCode(*engine), StreamerErrorHTTPStatus);
}

// ---- HTTPS --------------------------------------------------------------------------------

TEST(EngineHttps, SelfSignedIsRefusedUnlessTrusted) {
    fixture::FixtureServer::Options options;
    options.https = true;
    Server server(fixture::icyStream(liveStream("tone128.mp3")), options);

    {
        auto engine = StreamEngine::initWithURL(server.url());
        engine->start();
        ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }));
        EXPECT_EQ(Access::errorCode(*engine), StreamerErrorTLSVerification);
    }
    {
        ScopedEnv trust("CORVANE_EXTRA_CA_FILE", server.server.certificatePath());
        auto engine = StreamEngine::initWithURL(server.url());
        EngineRecorder recorder(engine);
        engine->start();
        EXPECT_TRUE(waitFor([&] { return engine->isPlaying(); }));
        expectStopsToIdle(*engine, recorder, true);
        EXPECT_EQ(Access::errorCode(*engine), 0);
    }
}

// ---- interruptions --------------------------------------------------------------------------

TEST(EngineInterruptions, BeginPausesEndResumes) {
    using platform::audio::AudioSession;
    Server server(fixture::icyStream(liveStream("tone128.mp3")));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); }));

    AudioSession::raiseInterruption(platform::audio::kInterruptionBegin);
    EXPECT_TRUE(waitFor([&] { return engine->isPaused(); }));
    AudioSession::raiseInterruption(platform::audio::kInterruptionEnd);
    EXPECT_TRUE(waitFor([&] { return engine->isPlaying(); }));

    // Paused by the user, an interruption resumes (pause toggles); refused output fails it.
    engine->pause();
    AudioSession::setOutputRefused(true);
    AudioSession::raiseInterruption(platform::audio::kInterruptionBegin);
    EXPECT_TRUE(waitFor([&] { return engine->isIdle(); }));
    AudioSession::setOutputRefused(false);
    EXPECT_EQ(Access::errorCode(*engine), StreamerErrorQueueStart);
    EXPECT_EQ(Access::stopReason(*engine), StreamerStopError);
}

TEST(EngineInterruptions, NothingReachesADestroyedEngine) {
    using platform::audio::AudioSession;
    Server server(fixture::icyStream(liveStream("tone128.mp3")));
    {
        auto engine = StreamEngine::initWithURL(server.url());
        engine->start();
        ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); }));
        engine->stop();
    } // dropped right after stop
    {
        std::lock_guard<std::mutex> guard(gInterruptionStreamerMutex);
        EXPECT_EQ(gInterruptionStreamer, nullptr);
    }
    AudioSession::raiseInterruption(platform::audio::kInterruptionBegin);
    AudioSession::raiseInterruption(platform::audio::kInterruptionEnd);
    platform::runMainLoopFor(0.2);
}

// ---- restart --------------------------------------------------------------------------------

// A stopped engine started again reads the new response from its first byte: its head, its
// metadata boundaries and its format.
TEST(EngineRestart, SecondRunPlaysWithWholeMetadata) {
    IcyStreamOptions options = liveStream("tone128.mp3");
    options.titleInEveryBlock = true;
    Server server(fixture::icyStream(options));
    auto engine = StreamEngine::initWithURL(server.url());
    EngineRecorder recorder(engine);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const size_t before = recorder.metadata().size();
        engine->start();
        ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); }));
        EXPECT_TRUE(waitFor([&] { return recorder.metadata().size() >= before + 2; }));
        EXPECT_EQ(Access::stopReason(*engine), StreamerStopNone);
        engine->stop();
        EXPECT_TRUE(engine->isIdle());
        EXPECT_EQ(Access::stopReason(*engine), StreamerStopUser);
    }
    for (const std::string& text : recorder.metadata())
        EXPECT_EQ(text.rfind("StreamTitle='Artist ", 0), 0u) << text;
    EXPECT_EQ(Access::errorCode(*engine), 0);
}

} // namespace
