// The engine's rules that need no stream: predicates, error texts, the first-error rule, status
// posts, file-type hints, and the fill rules of the buffer pool.
#include "EngineTestSupport.h"
#include "StreamEngineTestAccess.h"

#include <gtest/gtest.h>

#include <set>

#include <vector>

using namespace enginetest;
using Access = StreamEngineTestAccess;

// Each row gives a raw state number and whether isWaiting should hold in it while no error is set;
// the other predicates are checked against the state alone, and then again with an error set.
TEST(EngineState, PredicatesInEveryState) {
    struct Row {
        int state;
        bool waitingWithoutError;
    };
    const std::vector<Row> rows = {{0, false}, {1, true}, {2, true}, {3, false}, {4, true},
                                   {5, false}, {6, true}, {7, true}, {8, true},  {9, false}};
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:9/");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        Access::setErrorCode(*engine, 0);
        Access::setStateRaw(*engine, row.state);
        EXPECT_EQ(engine->isWaiting(), row.waitingWithoutError);
        EXPECT_EQ(engine->isPlaying(), row.state == 5);
        EXPECT_EQ(engine->isPaused(), row.state == 9);
        EXPECT_EQ(engine->isIdle(), row.state == 0);
        EXPECT_EQ(engine->isFinishing(), row.state == 7 || row.state == 8);
        EXPECT_EQ(engine->runLoopShouldExit(), row.state == 8);

        // With an error set, isWaiting and isFinishing hold in every state but 0, and
        // runLoopShouldExit holds in all ten states, including 0.
        Access::setErrorCode(*engine, StreamerErrorNoAudioData);
        EXPECT_EQ(engine->isWaiting(), row.state != 0);
        EXPECT_EQ(engine->isFinishing(), row.state != 0);
        EXPECT_TRUE(engine->runLoopShouldExit());
    }
    // Leaves the engine idle and without an error before it is destroyed at the end of the test.
    Access::setErrorCode(*engine, 0);
    Access::setStateRaw(*engine, 0);
}

TEST(EngineState, ErrorTexts) {
    EXPECT_EQ(StreamEngine::stringForErrorCode(0), "No error.");
    EXPECT_EQ(StreamEngine::stringForErrorCode(7), "No audio data found.");
    EXPECT_EQ(StreamEngine::stringForErrorCode(14), "Audio queue pause failed.");
    EXPECT_EQ(StreamEngine::stringForErrorCode(15), "Audio queue buffers don't match.");
    EXPECT_EQ(StreamEngine::stringForErrorCode(21), "Audio packets are larger than kAQDefaultBufSize.");
    // Codes with no text of their own, such as these three, all share the fallback text.
    for (int code : {19, -1, 30})
        EXPECT_EQ(StreamEngine::stringForErrorCode(code), "Audio playback failed") << code;
    EXPECT_EQ(StreamEngine::stringForErrorCode(1), "Network connection failed");
    EXPECT_EQ(StreamEngine::stringForErrorCode(27), "The server did not answer.");
    // No audio, a refused connection, an error answer, an unverified certificate, bad redirects,
    // an unknown host, no answer, a lost connection and a refused address each say what went wrong.
    std::set<std::string> texts;
    // The set's size proves that the ten codes give ten different texts, and the count below
    // proves that none of them is the fallback.
    for (int code : {7, 1, 22, 23, 24, 25, 26, 27, 28, 29})
        texts.insert(StreamEngine::stringForErrorCode(code));
    EXPECT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts.count("Audio playback failed"), 0u);
}

TEST(EngineState, FileTypeHints) {
    using namespace platform::audio;
    // Only exact lower-case MIME types are matched. Different case, a parameter, an empty string
    // or an unknown type all get the MP3 hint.
    const std::vector<std::pair<std::string, uint32_t>> rows = {{"audio/mpeg", kFileTypeMP3},
                                                                {"audio/x-wav", kFileTypeWAVE},
                                                                {"audio/x-aiff", kFileTypeAIFF},
                                                                {"audio/x-m4a", kFileTypeM4A},
                                                                {"audio/mp4", kFileTypeMPEG4},
                                                                {"audio/x-caf", kFileTypeCAF},
                                                                {"audio/aac", kFileTypeAAC_ADTS},
                                                                {"audio/aacp", kFileTypeAAC_ADTS},
                                                                {"audio/AAC", kFileTypeMP3},
                                                                {"audio/aac; x=1", kFileTypeMP3},
                                                                {"", kFileTypeMP3},
                                                                {"text/html", kFileTypeMP3}};
    for (const auto& [mime, hint] : rows)
        EXPECT_EQ(StreamEngine::hintForMIMEType(mime), hint) << mime;
}

TEST(EngineState, SetStatePostsOncePerChangeSynchronouslyOnTheMainThread) {
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:9/");
    EngineRecorder recorder(engine);
    // On the main thread the post runs inside setState. Setting the same state again posts
    // nothing.
    engine->setState(StreamerStateWaitingForData);
    EXPECT_EQ(recorder.posts(), 1); // before setState returned
    engine->setState(StreamerStateWaitingForData);
    EXPECT_EQ(recorder.posts(), 1);

    // From another thread the post is queued for the main thread.
    std::thread([&] { engine->setState(StreamerStateStopped); }).join();
    // The thread has been joined, so a count that is still 1 shows the post was queued and not yet
    // run. waitFor runs the main loop until the post arrives.
    EXPECT_EQ(recorder.posts(), 1);
    EXPECT_TRUE(waitFor([&] { return recorder.posts() == 2; }));
    // The states are WaitingForData read as 2 and Stopped read as 8, each recorded once.
    EXPECT_EQ(recorder.states(), (std::vector<int>{2, 8}));
    // A raw store posts nothing, so the engine is returned to 0 without adding to the recorder.
    Access::setStateRaw(*engine, 0);
}

TEST(EngineState, QueuedPostOfADestroyedEngineIsDropped) {
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:9/");
    int posts = 0;
    int observer = 0;
    // The observer is registered with no sender, so it would count a post from any engine,
    // including one that is already destroyed.
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, SEStatusChangedNotification, nullptr, [&](const platform::Notification&) { ++posts; });
    std::thread([&] { engine->setState(StreamerStateWaitingForData); }).join();
    // The raw store adds no post of its own, so the only pending post is the one queued from the
    // thread above.
    Access::setStateRaw(*engine, 0);
    engine.reset();
    // Running the main loop now delivers anything still queued. The count must stay 0 because the
    // engine is gone.
    drainMainQueue();
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_EQ(posts, 0);
}

TEST(EngineState, FirstErrorIsKept) {
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:9/");
    EngineRecorder recorder(engine);
    Access::setStateRaw(*engine, StreamerStateWaitingForData);

    // The status is logged after the error text, both as its four characters and as a decimal
    // number.
    Access::setErr(*engine, static_cast<int32_t>(platform::audio::fourCC("stop")));
    testing::internal::CaptureStderr();
    engine->failWithErrorCode(StreamerErrorNoAudioData);
    // The second failure is ignored: it adds no log line and does not replace the error code.
    engine->failWithErrorCode(StreamerErrorParseBytes);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(log, "No audio data found. err: stop 1937010544\n");
    EXPECT_EQ(Access::errorCode(*engine), StreamerErrorNoAudioData);
    EXPECT_EQ(engine->state(), StreamerStateWaitingForData); // no queue: the state stays
    EXPECT_EQ(recorder.posts(), 0);
    Access::setStateRaw(*engine, 0);
}

// With no status set, the log line is the error text alone, followed by a newline.
TEST(EngineState, FailureWithoutStatusLogsTheTextAlone) {
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:9/");
    testing::internal::CaptureStderr();
    engine->failWithErrorCode(StreamerErrorFileStreamOpen);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Open audio file stream failed.\n");
}

namespace {
// A stereo MP3 layout at 44100 Hz with 1152 frames per packet. The other fields keep their
// defaults.
platform::audio::StreamFormat mp3Format() {
    platform::audio::StreamFormat f;
    f.sampleRate = 44100;
    f.formatID = platform::audio::kFormatMPEGLayer3;
    f.framesPerPacket = 1152;
    f.channelsPerFrame = 2;
    return f;
}
} // namespace

// Bytes without packet boundaries fill buffers of 2048 bytes; a run longer than the free room
// first hands on what the current buffer holds.
TEST(EngineBufferPool, BytesWithoutDescriptionsFillWholeBuffers) {
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:9/");
    ASSERT_TRUE(Access::prepareForPackets(*engine, mp3Format()));
    std::vector<uint8_t> bytes(5000, 0);

    // 1000 bytes arrive with no packet descriptions. They go into the first buffer, whose size is
    // 2048, and nothing is handed on yet.
    engine->handleAudioPackets(bytes.data(), 1000, 0, nullptr);
    auto p = Access::pool(*engine);
    EXPECT_EQ(engine->bitRate(), 0xFFFFFFFFu);
    EXPECT_EQ(engine->numberOfChannels(), 2u);
    EXPECT_EQ(p.packetBufferSize, 2048u);
    EXPECT_EQ(p.bytesFilled, 1000u);
    EXPECT_EQ(p.buffersUsed, 0);

    // 5000 bytes do not fit the 1048 bytes still free in buffer 0. Buffer 0 is handed on with 1000
    // bytes, buffers 1 and 2 each take 2048, and 5000 − 4096 = 904 bytes wait in buffer 3. That
    // buffer is not yet marked in use.
    engine->handleAudioPackets(bytes.data(), 5000, 0, nullptr);
    p = Access::pool(*engine);
    EXPECT_EQ(p.enqueuedBytes[0], 1000u); // handed on partly filled
    EXPECT_EQ(p.enqueuedBytes[1], 2048u);
    EXPECT_EQ(p.enqueuedBytes[2], 2048u);
    EXPECT_EQ(p.fillBufferIndex, 3u);
    EXPECT_EQ(p.bytesFilled, 5000u - 2048u - 2048u);
    EXPECT_EQ(p.buffersUsed, 3);
    EXPECT_TRUE(p.inuse[0] && p.inuse[1] && p.inuse[2] && !p.inuse[3]);
    EXPECT_EQ(Access::errorCode(*engine), 0);

    // A first run longer than a buffer does not hand on an empty buffer.
    auto fresh = StreamEngine::initWithURL("http://127.0.0.1:9/");
    ASSERT_TRUE(Access::prepareForPackets(*fresh, mp3Format()));
    // Starting from an empty buffer, the same 5000 bytes fill buffers 0 and 1 with 2048 bytes
    // each. The remaining 904 bytes wait in buffer 2, and only two buffers are used.
    fresh->handleAudioPackets(bytes.data(), 5000, 0, nullptr);
    p = Access::pool(*fresh);
    EXPECT_EQ(p.enqueuedBytes[0], 2048u);
    EXPECT_EQ(p.enqueuedBytes[1], 2048u);
    EXPECT_EQ(p.bytesFilled, 904u);
    EXPECT_EQ(p.buffersUsed, 2);

    // Disposes of each engine's unopened read stream, its parser and its buffers.
    Access::tearDown(*engine);
    Access::tearDown(*fresh);
}

// Packets with descriptions: a parser that knows no packet size gives 2048-byte buffers; a
// packet larger than that fails the engine.
TEST(EngineBufferPool, PacketLargerThanTheBufferFails) {
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:9/");
    ASSERT_TRUE(Access::prepareForPackets(*engine, mp3Format()));
    std::vector<uint8_t> bytes(3000, 0);
    platform::audio::PacketDescription descriptions[2];
    // The second packet is 2049 bytes, one more than the 2048-byte buffer. The bytes total 1000 +
    // 2049 = 3049.
    descriptions[0] = {0, 0, 1000};
    descriptions[1] = {1000, 0, 2049};

    testing::internal::CaptureStderr();
    engine->handleAudioPackets(bytes.data(), 3049, 2, descriptions);
    const std::string log = testing::internal::GetCapturedStderr();
    const auto p = Access::pool(*engine);
    EXPECT_EQ(p.packetBufferSize, 2048u);
    // The first packet is still taken before the second one fails: 1000 bytes, one packet.
    EXPECT_EQ(p.bytesFilled, 1000u);
    EXPECT_EQ(p.packetsFilled, 1u);
    // The oversized packet sets the error code, and its text is written to the log.
    EXPECT_EQ(Access::errorCode(*engine), StreamerErrorPacketTooLarge);
    EXPECT_NE(log.find("Audio packets are larger than kAQDefaultBufSize."), std::string::npos);
    Access::tearDown(*engine);
}
