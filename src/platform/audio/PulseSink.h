#pragma once
// A sink on the PulseAudio server (PipeWire's pulse server serves it too), through the
// asynchronous API on a threaded main loop: the server keeps about kSinkTargetSeconds of audio
// and asks for more in steps of about kSinkRequestSeconds; each request calls the wake function
// (on the main loop's thread), so the writer sleeps until the server wants audio. Pause corks
// the stream and stop flushes it, both at once. No call waits for the server longer than a
// bounded time, so a server that hangs never holds the writer.
//
// Threads: the queue's output thread calls it; the main loop's own thread runs the callbacks,
// with the main loop's lock held.
#include "platform/audio/AudioSink.h"

#include <atomic>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

namespace platform::audio {

class PulseSink final : public AudioSink {
public:
    ~PulseSink() override { close(); }
    Status open(int sampleRate, int channels, WakeFunction wake) override;
    uint64_t writableFrames() override;
    uint64_t requestFrames() override { return requestFrames_; }
    Clock::time_point nextWake() override { return Clock::time_point::max(); }
    Status write(const int16_t* samples, size_t frames) override;
    uint64_t playedFrames() override;
    SinkStatus status() override; // under one lock
    void setPaused(bool paused) override;
    void discard() override;
    void startDrain() override;
    bool drained() override { return drained_.load() || failed_.load(); }
    bool failed() override { return failed_.load(); }
    void close() override;
    std::string name() const override { return "pulse"; }

private:
    static void contextState(pa_context* context, void* self);
    static void streamState(pa_stream* stream, void* self);
    static void streamRequest(pa_stream* stream, size_t bytes, void* self);
    static void drainDone(pa_stream* stream, int success, void* self);
    static void waitTimedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    // Main loop's lock held: waits until ready() or failure, at most until the deadline.
    bool waitUntil(bool (*ready)(PulseSink*), Clock::time_point deadline);
    void wake();
    uint64_t playedLocked(); // main loop's lock held

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    WakeFunction wake_;
    int sampleRate_ = 0;
    size_t frameBytes_ = 0;
    uint64_t requestFrames_ = 1;
    // Main loop's lock:
    uint64_t written_ = 0; // frames
    uint64_t floor_ = 0;   // frames heard or dropped by the last discard()
    bool timedOut_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<bool> drained_{false};
};

} // namespace platform::audio
