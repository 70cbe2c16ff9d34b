#pragma once
// The AudioQueue behind AudioQueue::newOutput().
//
// Threads:
//   - callers: any thread; every public function takes mutex_ briefly. stop(true) also waits for
//     the output thread to hand back what it holds (it never waits for a callback); dispose()
//     joins both threads. Neither waits longer than a bounded time for the output thread.
//   - output thread: decodes queued buffers and writes the PCM to the sink when the sink asks
//     for it: the sink keeps about half a second and asks for a quarter of a second at a time
//     (a sound server through its request callback, the paced sinks at a time they name), so
//     this thread wakes a few times a second while playing and sleeps otherwise. It notes which
//     buffers have been heard and posts them as events, a batch at each wake. It never runs
//     client code, and it never holds mutex_ while it calls the sink (the sink's wake function
//     takes mutex_ on the sound server's thread).
//   - callback thread: runs posted events in order (output callbacks and property listeners),
//     one at a time, without holding mutex_.
// Elapsed time and levels are worked out when asked for, from what the output thread last learnt
// of the sink and the time since, so they follow what is heard without waking anything.
// A buffer goes: client -> queued_ (enqueue) -> output thread (decoded; its PCM end noted in
// marks_) -> events_ once the sink has played up to that end -> client (output callback).
#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioSink.h"
#include "platform/audio/PacketDecoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

class OutputQueue final : public AudioQueue {
public:
    OutputQueue(const StreamFormat& format, OutputCallback callback, void* clientData, SinkChoice sink,
                std::unique_ptr<PacketDecoder> decoder);
    ~OutputQueue() override;

    // Starts the two threads (called once, by newOutput). The output thread keeps `self`; `face`
    // is the queue the callbacks name (the handle newOutput hands out).
    void launch(const std::shared_ptr<OutputQueue>& self, AudioQueue* face);

    Status addPropertyListener(uint32_t propertyID, PropertyListener listener, void* clientData) override;
    Status allocateBuffer(uint32_t byteCapacity, AudioQueueBuffer** outBuffer) override;
    Status enqueueBuffer(AudioQueueBuffer* buffer, uint32_t numPacketDescs,
                         const PacketDescription* packetDescs) override;
    Status start() override;
    Status pause() override;
    Status stop(bool immediate) override;
    Status flush() override;
    Status dispose(bool immediate) override;
    Status getCurrentTime(double* outSampleTime) override;
    Status getProperty(uint32_t propertyID, void* outData, uint32_t* ioDataSize) override;
    Status setProperty(uint32_t propertyID, const void* data, uint32_t dataSize) override;

private:
    struct BufferRecord {
        AudioQueueBuffer buffer;
        std::unique_ptr<uint8_t[]> storage;
        bool queued = false; // between enqueueBuffer and the output callback
    };
    struct Work {
        BufferRecord* record = nullptr; // nullptr: a flush marker
        std::vector<PacketDescription> descs;
    };
    struct Mark {
        BufferRecord* record;
        uint64_t endFrame; // the buffer is played once the sink has played this many frames
    };
    struct Event {
        AudioQueueBuffer* buffer = nullptr; // an output callback, or
        uint32_t propertyID = 0;            // a property change
    };
    struct Listener {
        uint32_t propertyID;
        PropertyListener listener;
        void* clientData;
    };
    // The levels of a short piece of written PCM, for the meters.
    struct LevelBlock {
        uint64_t endFrame; // position after the piece, in frames written since the last stop
        uint64_t frames;
        std::vector<double> sumSquares; // per channel
        std::vector<int> peak;          // per channel
    };
    using Clock = std::chrono::steady_clock;

    void outputLoop();
    void callbackLoop();
    // Any thread (the sound server's, for a sink that asks for audio): the output thread looks again.
    void wakeFromSink();
    // mutex_ held:
    void stopNowLocked();
    void returnPlayedLocked(uint64_t heard);
    uint64_t heardNowLocked(Clock::time_point now) const;
    // When `frame` will have been heard, given that `heard` have been now.
    Clock::time_point afterHeard(Clock::time_point now, uint64_t frame, uint64_t heard) const;
    void setRunningLocked(bool running);
    void postBufferLocked(BufferRecord* record);
    // Output thread, mutex_ not held:
    void decodeWork(Work& work);
    bool ensureSink();
    void emptySink(); // drops what the sink holds: at a stop
    Status writePcm(size_t frames, bool metering);
    void measureLevels(const int16_t* samples, size_t frames, std::vector<LevelBlock>* out) const;
    size_t pcmFramesLeft() const;

    const StreamFormat format_;
    const OutputCallback callback_;
    void* const clientData_;
    const SinkChoice sinkChoice_;

    std::mutex mutex_;
    std::condition_variable outputWake_; // output thread waits here
    std::condition_variable stopDone_;   // stop(true) callers wait here
    std::condition_variable eventWake_;  // callback thread waits here
    std::atomic<bool> wakeRequested_{false};
    std::atomic<bool> callbacksEnded_{false}; // endCallbacks_, read by the callback thread between callbacks // the sink asked for a look since the output thread last looked
    // Guarded by mutex_:
    std::vector<std::unique_ptr<BufferRecord>> buffers_;
    std::deque<Work> queued_;
    std::deque<Event> events_;
    std::vector<Listener> listeners_;
    bool running_ = false; // the 'aqrn' value
    bool paused_ = false;
    bool stopPlayOut_ = false; // stop(false) asked; running_ drops once everything has played
    bool disposed_ = false;
    bool endCallbacks_ = false;
    bool sinkFailed_ = false;
    bool outputDone_ = false; // the output thread has returned
    bool outputStarving_ = false; // the output thread waits for buffers: enqueueing wakes it
    AudioQueue* face_ = this;
    uint64_t stopRequests_ = 0; // stop(true) calls; the output thread answers in stopsDone_
    uint64_t stopsDone_ = 0;
    bool meteringEnabled_ = false;
    std::deque<LevelBlock> levels_;
    uint64_t playedFrames_ = 0; // sink frames heard since start, as last answered
    int sinkRate_ = 0;
    std::vector<uint8_t> cookie_;
    bool cookieChanged_ = false;
    std::thread::id callbackThreadId_;
    std::deque<Mark> marks_;
    uint64_t writtenFrames_ = 0; // frames written to the sink since the last stop
    // What the output thread last learnt of the sink: frames heard since the last stop, when,
    // and whether the sink was playing on (so that the heard count grows in real time).
    uint64_t heardNote_ = 0;
    Clock::time_point heardNoteTime_{};
    bool heardAdvancing_ = false;

    // Output thread only:
    std::unique_ptr<PacketDecoder> decoder_;
    std::unique_ptr<AudioSink> sink_;
    bool decodedAnything_ = false;
    std::vector<int16_t> pcm_;
    size_t pcmOffset_ = 0;        // samples of pcm_ already written
    uint64_t decodedFrames_ = 0;  // frames added to pcm_ since the last stop
    uint64_t stopBase_ = 0;       // the sink's played count at the last stop (it then held nothing)
    bool sinkPaused_ = false;     // what the sink was last told
    bool drainStarted_ = false;

    std::thread outputThread_;
    std::thread callbackThread_;
};

} // namespace platform::audio
