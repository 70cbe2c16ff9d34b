/*
 * Wraps one output queue per test file. The file is parsed once up front, and its packets or raw
 * bytes are copied into a ring of preallocated buffers. enqueueNext waits under mutex_ until the
 * buffer in the next ring slot has come back, then fills and enqueues it. onBuffer and onRunning
 * run from the queue, update the shared counters under the same mutex and wake waiters through
 * cv_. ScopedOutput sets the environment variables that choose the sink and restores them when it
 * is destroyed.
 */
#pragma once
// Drives an output queue the way the engine does: 16 buffers sized by the parser's bound, filled
// with whole packets up to about 1/15 s of audio each (or 2048-byte runs of the stream's bytes),
// started once 15 are queued.
#include "AudioTestSupport.h"
#include "platform/audio/AudioQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace audiotest {

using namespace platform::audio;
using namespace std::chrono_literals;

inline constexpr auto kPatience = 20s; // generous: sanitizer builds on a loaded two-core machine

// Sets the sink for the queues a test creates, and puts the previous values back.
class ScopedOutput {
public:
    ScopedOutput(const std::string& output, const std::string& speed) {
        save("CORVANE_AUDIO_OUTPUT", output);
        save("CORVANE_NULL_SINK_SPEED", speed);
    }
    ~ScopedOutput() {
        // A variable that was unset before is unset again rather than set to an empty string.
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    void save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // An absent variable is saved as nullopt, so the destructor can tell it apart from one set
        // to an empty string.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A queue for one test file, with the engine's pool of 16 buffers.
class Player {
public:
    explicit Player(const std::string& file, bool withDescriptions = true)
        : withDescriptions_(withDescriptions) {
        bytes_ = audiotest::readFile(audiotest::testAudioPath(file));
        parsed_ = audiotest::parse(bytes_);
        // With descriptions, the buffer size is the bound read when the first packets arrived;
        // without them, each buffer takes fixed 2048-byte runs of the raw stream.
        bufferSize_ = withDescriptions ? parsed_.upperBoundAtFirstPackets : 2048;
        if (parsed_.format.framesPerPacket > 0) {
            // For example, 44100 Hz with 1152 frames per packet gives 44100/15 = 2940, then
            // 2940/1152 = 2.55, and rounding with +0.5 gives 3. The max keeps at least 1. If
            // frames per packet is 0, the count limit stays SIZE_MAX and only the byte size limits
            // a buffer.
            packetsPerBuffer_ = std::max<size_t>(
                1, size_t(parsed_.format.sampleRate / 15 / parsed_.format.framesPerPacket + 0.5));
        }
        EXPECT_EQ(AudioQueue::newOutput(parsed_.format, &Player::onBuffer, this, &queue_), kNoErr);
        // The listener is registered before any start, so the first running change is counted.
        EXPECT_EQ(queue_->addPropertyListener(kQueueIsRunning, &Player::onRunning, this), kNoErr);
        for (auto& b : buffers_) {
            EXPECT_EQ(queue_->allocateBuffer(bufferSize_, &b), kNoErr);
        }
    }
    // The queue is disposed in the destructor body, before the members are destroyed, because its
    // callbacks use this Player's mutex and arrays.
    ~Player() {
        if (queue_) {
            queue_->dispose(true);
        }
    }

    AudioQueue& queue() { return *queue_; }
    const audiotest::ParseResult& parsed() const { return parsed_; }
    size_t packetsPerBuffer() const { return packetsPerBuffer_; }

    // Fills and enqueues the next buffer; false when the input is used up.
    bool enqueueNext() {
        AudioQueueBuffer* b = buffers_[fill_];
        {
            std::unique_lock lock(mutex_);
            // Buffers are reused in ring order, so this waits for slot fill_ to come back. The
            // time limit turns a stuck queue into a test failure after kPatience instead of a
            // hang.
            if (!cv_.wait_for(lock, kPatience, [&] { return !inUse_[fill_]; })) {
                ADD_FAILURE() << "no buffer came back";
                return false;
            }
        }
        uint32_t filled = 0;
        std::vector<PacketDescription> descs;
        auto* data = static_cast<uint8_t*>(b->audioData);
        if (withDescriptions_) {
            // Only whole packets are copied. Filling stops at the first packet that would not fit,
            // at packetsPerBuffer_, or at the end of the packets.
            while (next_ < parsed_.packets.size() && filled + parsed_.packets[next_].size() <= bufferSize_ &&
                   descs.size() < packetsPerBuffer_) {
                const auto& p = parsed_.packets[next_++];
                std::memcpy(data + filled, p.data(), p.size());
                // Each description gives the packet's offset within this buffer, not within the
                // file.
                descs.push_back({int64_t(filled), 0, uint32_t(p.size())});
                filled += uint32_t(p.size());
            }
        } else {
            // In raw mode next_ counts bytes, while with descriptions it counts packets.
            filled = uint32_t(std::min<size_t>(bufferSize_, bytes_.size() - next_));
            std::memcpy(data, bytes_.data() + next_, filled);
            next_ += filled;
        }
        // When nothing was copied, the input is used up; the slot stays free and fill_ does not
        // advance.
        if (filled == 0) {
            return false;
        }
        b->audioDataByteSize = filled;
        {
            std::lock_guard lock(mutex_);
            // The slot is marked in use before enqueueing, so an onBuffer that runs as soon as the
            // buffer is enqueued finds it marked.
            inUse_[fill_] = true;
            ++queued_;
        }
        EXPECT_EQ(queue_->enqueueBuffer(b, uint32_t(descs.size()), descs.empty() ? nullptr : descs.data()),
                  kNoErr);
        fill_ = (fill_ + 1) % 16;
        return true;
    }

    // Plays the whole input: starts once 15 buffers are queued (or at the end), then flushes and
    // stops after playing out, and waits until the queue no longer runs.
    void playAll() {
        bool started = false;
        int enqueued = 0;
        while (enqueueNext()) {
            // The queue starts when the fifteenth buffer is enqueued; input with fewer buffers is
            // started after the loop instead.
            if (!started && ++enqueued == 15) {
                ASSERT_EQ(queue_->start(), kNoErr);
                started = true;
            }
        }
        if (!started) {
            ASSERT_EQ(queue_->start(), kNoErr);
        }
        ASSERT_EQ(queue_->flush(), kNoErr);
        ASSERT_EQ(queue_->stop(false), kNoErr);
        // The wait needs at least two running changes (on, then off) and running_ false.
        ASSERT_TRUE(waitFor([&] { return runningChanges_ >= 2 && !running_; })) << "never stopped";
    }

    // The predicate is evaluated with mutex_ held, so it may read the shared fields directly; each
    // callback notifies cv_ after its change.
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kPatience, done);
    }
    int returned() {
        std::lock_guard lock(mutex_);
        return returned_;
    }
    std::string events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool running() {
        std::lock_guard lock(mutex_);
        return running_;
    }

    // These fields are public so tests can read them inside waitFor predicates, under the lock.
    std::mutex mutex_;
    std::condition_variable cv_;
    int returned_ = 0;
    int queued_ = 0;
    int runningChanges_ = 0;
    bool running_ = false;
    std::string events_; // 'b' buffer back, '1'/'0' running changed

private:
    static void onBuffer(void* clientData, AudioQueue*, AudioQueueBuffer* buffer) {
        auto* p = static_cast<Player*>(clientData);
        std::lock_guard lock(p->mutex_);
        // Finds the slot by pointer and frees it; the expectation catches a buffer that comes back
        // without being marked in use.
        for (int i = 0; i < 16; ++i) {
            if (p->buffers_[i] == buffer) {
                EXPECT_TRUE(p->inUse_[i]);
                p->inUse_[i] = false;
            }
        }
        ++p->returned_;
        p->events_ += 'b';
        p->cv_.notify_all();
    }
    static void onRunning(void* clientData, AudioQueue* queue, uint32_t propertyID) {
        auto* p = static_cast<Player*>(clientData);
        uint32_t value = 0;
        uint32_t size = 4;
        EXPECT_EQ(propertyID, kQueueIsRunning);
        // The current value is read rather than toggled, so running_ matches what the queue
        // reports.
        EXPECT_EQ(queue->getProperty(kQueueIsRunning, &value, &size), kNoErr);
        std::lock_guard lock(p->mutex_);
        p->running_ = value != 0;
        ++p->runningChanges_;
        p->events_ += value ? '1' : '0';
        p->cv_.notify_all();
    }

    bool withDescriptions_;
    std::vector<uint8_t> bytes_;
    audiotest::ParseResult parsed_;
    uint32_t bufferSize_ = 0;
    size_t packetsPerBuffer_ = SIZE_MAX;
    std::unique_ptr<AudioQueue> queue_;
    AudioQueueBuffer* buffers_[16] = {};
    bool inUse_[16] = {};
    int fill_ = 0;
    size_t next_ = 0;
};

} // namespace audiotest
