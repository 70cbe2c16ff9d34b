// The output queue decoding real files into the WAV and null sinks, driven the way the engine
// drives it: 16 buffers sized by the parser's bound, started once 15 are queued.
#include "platform/audio/AudioQueue.h"
#include "QueuePlayer.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OutputVolume.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace platform::audio;
using namespace std::chrono_literals;

namespace {

using audiotest::kPatience;
using audiotest::Player;
using audiotest::ScopedOutput;

// Format and interleaved 16-bit samples of a WAV file. Zero rate and channels with no samples mean
// the file was not RIFF/WAVE or was shorter than 44 bytes.
struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

// Reads a fixed 44-byte header layout: channels at byte 22, rate at 24 and data length at 40, with
// the samples right after. It checks the RIFF length and the file size against that data length,
// so any other chunk layout fails the test.
Wav readWav(const std::string& path) {
    const auto bytes = audiotest::readFile(path);
    Wav w;
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return w;
    }
    auto u32 = [&](size_t at) {
        // Little-endian 32-bit read at the given byte offset.
        return uint32_t(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    w.channels = bytes[22] | bytes[23] << 8;
    w.rate = int(u32(24));
    const uint32_t dataBytes = u32(40);
    EXPECT_EQ(u32(4), 36 + dataBytes);
    EXPECT_EQ(size_t(dataBytes) + 44, bytes.size());
    // Two bytes per sample. The raw copy reads them as int16_t in host byte order, which matches
    // the file only on a little-endian host.
    w.samples.resize(dataBytes / 2);
    std::memcpy(w.samples.data(), bytes.data() + 44, w.samples.size() * 2);
    return w;
}

struct DecodeCase {
    const char* file;
    bool withDescriptions;
    int rate;
    int channels;
    double seconds;
};

class QueueDecodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(QueueDecodes, WritesTheToneToAWavFile) {
    const DecodeCase& c = GetParam();
    // The process id keeps test processes that run at the same time from writing the same file.
    const std::string wav =
        (std::filesystem::temp_directory_path() /
         ("corvane-audio-" + std::to_string(::getpid()) + "-" + std::to_string(c.rate) + ".wav"))
            .string();
    {
        // The block ends before readWav, so the player and the scoped output are gone before the
        // file is read.
        ScopedOutput output("wav:" + wav, "200");
        Player player(c.file, c.withDescriptions);
        player.playAll();
        EXPECT_EQ(player.returned(), player.queued_);
        // Every buffer came back before the queue reported that it stopped.
        const std::string events = player.events();
        // '1' and '0' are the running and stopped events, as the paused-stop test's "1", 16 'b',
        // "0" string shows. Exactly one stop must come last.
        EXPECT_EQ(events.front(), '1');
        EXPECT_EQ(events.back(), '0');
        EXPECT_EQ(std::count(events.begin(), events.end(), '0'), 1);
    }
    const Wav w = readWav(wav);
    std::filesystem::remove(wav);
    EXPECT_EQ(w.rate, c.rate);
    ASSERT_EQ(w.channels, c.channels);
    // These are frames per channel. The tolerance of 2.5 frames of 1152 samples is about 0.065 s
    // at 44100 Hz and 0.13 s at 22050 Hz.
    const size_t frames = w.samples.size() / size_t(c.channels);
    // Encoders add a frame or two of delay and padding.
    EXPECT_NEAR(double(frames) / c.rate, c.seconds, 2.5 * 1152.0 / c.rate);

    // The middle second: a 440 Hz sine at 1/8 of full scale, in every channel.
    for (int ch = 0; ch < c.channels; ++ch) {
        // Over the second second of audio, a sine of amplitude 0.125 has an RMS of 0.125/√2 ≈
        // 0.0884, and 440 Hz gives 880 sign changes. Starting at frame rate keeps f - 1 in range,
        // and every case is at least 4 s long.
        double sumSquares = 0;
        int crossings = 0;
        const size_t from = size_t(c.rate), to = size_t(2 * c.rate);
        for (size_t f = from; f < to; ++f) {
            const double v = w.samples[f * size_t(c.channels) + size_t(ch)] / 32768.0;
            sumSquares += v * v;
            const int16_t prev = w.samples[(f - 1) * size_t(c.channels) + size_t(ch)];
            if ((prev < 0) != (v < 0)) {
                ++crossings;
            }
        }
        EXPECT_NEAR(std::sqrt(sumSquares / double(to - from)), 0.125 / std::sqrt(2.0), 0.01)
            << "channel " << ch;
        EXPECT_NEAR(crossings, 880, 6) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, QueueDecodes,
                         ::testing::Values(DecodeCase{"tone128.mp3", true, 44100, 2, 8.0},
                                           DecodeCase{"tone16k.mp3", true, 22050, 1, 8.0},
                                           DecodeCase{"tone-mp2.mp2", true, 44100, 2, 4.0},
                                           DecodeCase{"tone.aac", true, 44100, 2, 8.0},
                                           DecodeCase{"tone-mono.aac", true, 22050, 1, 8.0},
                                           // Byte runs that split frames, framed again by the queue.
                                           DecodeCase{"tone128.mp3", false, 44100, 2, 8.0},
                                           DecodeCase{"tone.aac", false, 44100, 2, 8.0}));

TEST(Queue, OutputVolumeScalesWhatIsWritten) {
    const std::string wav = (std::filesystem::temp_directory_path() /
                             ("corvane-audio-volume-" + std::to_string(::getpid()) + ".wav"))
                                .string();
    // A volume of 0.5 should halve the measured RMS from about 0.0884 to about 0.0442.
    setOutputVolume(0.5);
    {
        ScopedOutput output("wav:" + wav, "200");
        Player player("tone16k.mp3", true);
        player.playAll();
    }
    // Volume is restored before any assertion can return early, so later tests play at full
    // volume.
    setOutputVolume(1.0);
    const Wav w = readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_EQ(w.channels, 1);
    ASSERT_GT(w.samples.size(), size_t(2 * w.rate));
    double sumSquares = 0;
    // The file is mono, so the sample index is the frame index, and exactly w.rate frames are
    // summed.
    for (size_t f = size_t(w.rate); f < size_t(2 * w.rate); ++f) {
        const double v = w.samples[f] / 32768.0;
        sumSquares += v * v;
    }
    EXPECT_NEAR(std::sqrt(sumSquares / w.rate), 0.5 * 0.125 / std::sqrt(2.0), 0.006);
    EXPECT_DOUBLE_EQ(outputVolume(), 1.0);
}

// The queue is created for the 44.1 kHz stereo format and then also fed 22.05 kHz mono packets.
// The WAV must stay 44100 Hz stereo, and its length must be both parts at their own rates:
// 100*1152/44100 + 100*576/22050 ≈ 2.612 + 2.612 = 5.224 s, within two 1152-sample frames.
TEST(Queue, KeepsTheFirstFormatWhenTheStreamChanges) {
    const std::string wav = (std::filesystem::temp_directory_path() /
                             ("corvane-audio-change-" + std::to_string(::getpid()) + ".wav"))
                                .string();
    const auto first = audiotest::parse(audiotest::readFile(audiotest::testAudioPath("tone128.mp3")));
    const auto second = audiotest::parse(audiotest::readFile(audiotest::testAudioPath("tone16k.mp3")));
    // The queue's callbacks set these fields and the test thread reads them, so every access holds
    // the mutex and each change wakes cv.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        int returned = 0;
        bool stopped = false;
    } state;
    {
        ScopedOutput output("wav:" + wav, "200");
        std::unique_ptr<AudioQueue> queue;
        ASSERT_EQ(AudioQueue::newOutput(
                      first.format,
                      [](void* data, AudioQueue*, AudioQueueBuffer*) {
                          auto* st = static_cast<State*>(data);
                          std::lock_guard lock(st->mutex);
                          st->returned++;
                          st->cv.notify_all();
                      },
                      &state, &queue),
                  kNoErr);
        ASSERT_EQ(queue->addPropertyListener(
                      kQueueIsRunning,
                      [](void* data, AudioQueue* q, uint32_t) {
                          auto* st = static_cast<State*>(data);
                          // running starts at 1, so a failed getProperty is not taken for a stop.
                          uint32_t running = 1, size = 4;
                          q->getProperty(kQueueIsRunning, &running, &size);
                          std::lock_guard lock(st->mutex);
                          st->stopped = running == 0;
                          st->cv.notify_all();
                      },
                      &state),
                  kNoErr);
        // 100 packets of 44.1 kHz stereo, then 100 of 22.05 kHz mono.
        for (const auto* parsed : {&first, &second}) {
            AudioQueueBuffer* buffer = nullptr;
            // Each part gets its own 128 KiB buffer that holds its first 100 packets back to back,
            // each described by its offset in the buffer and its size.
            ASSERT_EQ(queue->allocateBuffer(128 * 1024, &buffer), kNoErr);
            std::vector<PacketDescription> descs;
            auto* data = static_cast<uint8_t*>(buffer->audioData);
            uint32_t filled = 0;
            for (size_t i = 0; i < 100; ++i) {
                const auto& p = parsed->packets[i];
                std::memcpy(data + filled, p.data(), p.size());
                descs.push_back({int64_t(filled), 0, uint32_t(p.size())});
                filled += uint32_t(p.size());
            }
            buffer->audioDataByteSize = filled;
            ASSERT_EQ(queue->enqueueBuffer(buffer, uint32_t(descs.size()), descs.data()), kNoErr);
        }
        ASSERT_EQ(queue->start(), kNoErr);
        ASSERT_EQ(queue->stop(false), kNoErr);
        std::unique_lock lock(state.mutex);
        // Waits until both buffers are back and the running listener has seen 0, or until
        // kPatience passes.
        ASSERT_TRUE(state.cv.wait_for(lock, kPatience, [&] { return state.stopped && state.returned == 2; }));
        // The lock is dropped first because the queue's callbacks lock the same state.mutex.
        lock.unlock();
        queue->dispose(true);
    }
    const Wav w = readWav(wav);
    std::filesystem::remove(wav);
    EXPECT_EQ(w.rate, 44100);
    ASSERT_EQ(w.channels, 2);
    const double expected = 100 * 1152 / 44100.0 + 100 * 576 / 22050.0;
    // Two samples per frame.
    EXPECT_NEAR(double(w.samples.size() / 2) / 44100.0, expected, 2 * 1152 / 44100.0);
}

// Running reads 0 before start and stays 1 while paused. stop(true) while paused must still hand
// back all 16 buffers, each logged as 'b' between '1' and '0', and the queue must then start
// again.
TEST(Queue, RunningStateAndEveryBufferBackWhenStoppedWhilePaused) {
    ScopedOutput output("null", "1");
    Player player("tone128.mp3");
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(player.enqueueNext());
    }
    // value starts at 7, so the 0 expected below must have been written by the queue.
    uint32_t value = 7, size = 4;
    ASSERT_EQ(player.queue().getProperty(kQueueIsRunning, &value, &size), kNoErr);
    EXPECT_EQ(value, 0u);
    double t = 0;
    EXPECT_EQ(player.queue().getCurrentTime(&t), kStatusQueueStopped);

    ASSERT_EQ(player.queue().start(), kNoErr);
    ASSERT_TRUE(player.waitFor([&] { return player.running_; }));
    ASSERT_EQ(player.queue().pause(), kNoErr);
    size = 4;
    ASSERT_EQ(player.queue().getProperty(kQueueIsRunning, &value, &size), kNoErr);
    EXPECT_EQ(value, 1u); // pausing does not change it

    ASSERT_EQ(player.queue().stop(true), kNoErr);
    ASSERT_TRUE(player.waitFor([&] { return player.returned_ == 16 && !player.running_; }));
    const std::string events = player.events();
    EXPECT_EQ(events, "1" + std::string(16, 'b') + "0");
    EXPECT_EQ(player.queue().getCurrentTime(&t), kStatusQueueStopped);

    // It can run again.
    ASSERT_TRUE(player.enqueueNext());
    ASSERT_EQ(player.queue().start(), kNoErr);
    // The seventeenth returned buffer is the one queued after the stop.
    EXPECT_TRUE(player.waitFor([&] { return player.running_ && player.returned_ == 17; }));
}

TEST(Queue, TimeAdvancesWhilePlayingAndHoldsWhilePaused) {
    ScopedOutput output("null", "1");
    Player player("tone16k.mp3"); // 16 buffers hold over a second of audio
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(player.enqueueNext());
    }
    ASSERT_EQ(player.queue().start(), kNoErr);
    double t = 0;
    auto now = [&] {
        double v = -1;
        EXPECT_EQ(player.queue().getCurrentTime(&v), kNoErr);
        return v;
    };
    // One deadline covers both waits below, so the second wait gets only the time the first one
    // left.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (now() <= 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(now(), 0);
    ASSERT_EQ(player.queue().pause(), kNoErr);
    // Let the chunk being written finish, then the time must stand still.
    double held = now();
    // Polls every 50 ms, for up to 5 s, until two reads agree; after that, 300 ms more must not
    // move the time.
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(50ms);
        const double again = now();
        if (again == held) {
            break;
        }
        held = again;
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(now(), held);
    EXPECT_GE(player.returned(), 0);

    ASSERT_EQ(player.queue().start(), kNoErr);
    while (now() <= held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(now(), held);
    ASSERT_EQ(player.queue().stop(true), kNoErr);
    EXPECT_EQ(player.queue().getCurrentTime(&t), kStatusQueueStopped);
}

TEST(Queue, TimeCountsSamplesOfTheFormat) {
    ScopedOutput output("null", "200");
    Player player("tone16k.mp3");
    size_t queued = 0;
    while (queued < 16 && player.enqueueNext()) {
        ++queued;
    }
    ASSERT_EQ(player.queue().start(), kNoErr);
    ASSERT_TRUE(player.waitFor([&] { return player.returned_ == player.queued_; }));
    double t = 0;
    ASSERT_EQ(player.queue().getCurrentTime(&t), kNoErr); // ran dry, still running
    size_t packets = 0;
    // Sums the packet counts of the first queued buffers as packIntoBuffers splits them. The
    // post-decrement stops after exactly queued entries, so 16 buffers sum 16 counts. Time is
    // counted in samples: t ≈ packets × 576, within two packets.
    for (const auto n :
         audiotest::packIntoBuffers(player.parsed().packets, player.parsed().upperBoundAtFirstPackets,
                                    player.packetsPerBuffer())) {
        if (queued-- == 0) {
            break;
        }
        packets += n;
    }
    // 576 samples per packet at 22.05 kHz.
    EXPECT_NEAR(t, double(packets) * 576, 2 * 576);
}

struct MeterCase {
    const char* file;
    uint32_t channels;
    bool silent;
};

class QueueMeters : public ::testing::TestWithParam<MeterCase> {};

// Metering is enabled before anything is queued. A tone of amplitude 0.125 should read about
// 0.0884 average power and 0.125 peak, while silence should read below 0.001 for both.
TEST_P(QueueMeters, ReportTheLevelOfWhatPlays) {
    const MeterCase& c = GetParam();
    ScopedOutput output("null", "1");
    Player player(c.file);
    const uint32_t on = 1;
    ASSERT_EQ(player.queue().setProperty(kQueueEnableLevelMetering, &on, 4), kNoErr);
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(player.enqueueNext());
    }
    ASSERT_EQ(player.queue().start(), kNoErr);
    // Past the encoder's silent start.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    double t = 0;
    // Waits until the time, counted in samples, passes a quarter second, for example 11025 at
    // 44100 Hz, or until kPatience runs out.
    while ((player.queue().getCurrentTime(&t) != kNoErr || t < 0.25 * player.parsed().format.sampleRate) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    // Entries start at -1, so a channel the queue does not write stays -1. The returned size must
    // cover exactly the stream's channels.
    LevelMeterState levels[2] = {{-1, -1}, {-1, -1}};
    uint32_t size = sizeof levels;
    ASSERT_EQ(player.queue().getProperty(kQueueCurrentLevelMeter, levels, &size), kNoErr);
    ASSERT_EQ(size, c.channels * sizeof(LevelMeterState));
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        if (c.silent) {
            EXPECT_LT(levels[ch].averagePower, 0.001f);
            EXPECT_LT(levels[ch].peakPower, 0.001f);
        } else {
            EXPECT_NEAR(levels[ch].averagePower, 0.125 / std::sqrt(2.0), 0.015);
            EXPECT_NEAR(levels[ch].peakPower, 0.125, 0.02);
        }
    }
    if (c.channels == 1) {
        EXPECT_EQ(levels[1].averagePower, -1.f); // nothing written for a second channel
    }
    ASSERT_EQ(player.queue().stop(true), kNoErr);
}

INSTANTIATE_TEST_SUITE_P(Files, QueueMeters,
                         ::testing::Values(MeterCase{"tone128.mp3", 2, false},
                                           MeterCase{"tone16k.mp3", 1, false},
                                           MeterCase{"tone.aac", 2, false},
                                           MeterCase{"silence.mp3", 1, true}));

// Refusal is switched back off right after the refused start, before anything can return early,
// and the same queue must then start.
TEST(Queue, RefusesToStartWhileTheSessionRefusesOutput) {
    ScopedOutput output("null", "1");
    Player player("tone16k.mp3");
    ASSERT_TRUE(player.enqueueNext());
    AudioSession::setOutputRefused(true);
    EXPECT_EQ(player.queue().start(), kStatusOutputRefused);
    AudioSession::setOutputRefused(false);
    EXPECT_EQ(player.queue().start(), kNoErr);
    EXPECT_TRUE(player.waitFor([&] { return player.running_; }));
}

TEST(Queue, RejectsForeignBuffersAndUnknownFormats) {
    ScopedOutput output("null", "1");
    Player player("tone16k.mp3");
    // A buffer that did not come from allocateBuffer is refused.
    AudioQueueBuffer foreign;
    EXPECT_EQ(player.queue().enqueueBuffer(&foreign, 0, nullptr), kStatusInvalidBuffer);

    StreamFormat pcm;
    pcm.formatID = kFormatLinearPCM;
    pcm.sampleRate = 44100;
    std::unique_ptr<AudioQueue> queue;
    // Linear PCM is refused as an output format.
    EXPECT_EQ(AudioQueue::newOutput(
                  pcm, [](void*, AudioQueue*, AudioQueueBuffer*) {}, nullptr, &queue),
              kStatusUnsupportedDataFormat);
}

} // namespace
