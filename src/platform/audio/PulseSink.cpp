/*
 * Drives a PulseAudio playback stream from a threaded main loop. open makes the loop and context
 * and starts the loop thread. Then, under the loop lock, it connects and waits (bounded by
 * waitUntil) for the context and then the stream to be ready, and reads back the granted request
 * size. The static callbacks run on the loop thread: state failures set failed_ and wake the
 * owner, write requests and drain completion wake it, and the state callbacks and the timer signal
 * the loop so waitUntil checks again. Played frames are the frames written minus the server's
 * latency, never below the last discard.
 */
#include "platform/audio/PulseSink.h"

#include "platform/foundation/Log.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>

namespace platform::audio {
namespace {

// Connecting and setting up the stream wait no longer than this: a server that hangs must not
// hold the output thread.
constexpr auto kSetUpPatience = std::chrono::seconds(5);

// Holds the main loop's lock for a scope, so every early return from a locked section releases it.
// Copying is forbidden because it would unlock twice.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Operations are never waited on: the reference is released at once and the server carries the
// operation on. The calls that make them may return null.
void dropOperation(pa_operation* operation) {
    if (operation) {
        pa_operation_unref(operation);
    }
}

} // namespace

void PulseSink::wake() {
    // close clears wake_ under the loop lock, and the callbacks run holding that lock, so they see
    // either the function or nothing.
    if (wake_) {
        wake_();
    }
}

void PulseSink::contextState(pa_context* context, void* self) {
    auto* sink = static_cast<PulseSink*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    // Failed and terminated both count as failure, which also ends any waitUntil loop.
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        sink->failed_.store(true);
        sink->wake();
    }
    // Signals on every state change, so waitUntil checks its condition again.
    pa_threaded_mainloop_signal(sink->loop_, 0);
}

void PulseSink::streamState(pa_stream* stream, void* self) {
    auto* sink = static_cast<PulseSink*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        sink->failed_.store(true);
        sink->wake();
    }
    pa_threaded_mainloop_signal(sink->loop_, 0);
}

void PulseSink::streamRequest(pa_stream* /*stream*/, size_t /*bytes*/, void* self) {
    // Only wakes the writer, which then asks writableFrames how much to send.
    static_cast<PulseSink*>(self)->wake();
}

void PulseSink::drainDone(pa_stream* /*stream*/, int /*success*/, void* self) {
    auto* sink = static_cast<PulseSink*>(self);
    sink->drained_.store(true);
    sink->wake();
}

void PulseSink::waitTimedOut(pa_mainloop_api* /*api*/, pa_time_event* /*event*/, const struct timeval* /*tv*/,
                             void* self) {
    auto* sink = static_cast<PulseSink*>(self);
    // Runs on the loop thread when a waitUntil deadline passes; timedOut_ is read there under the
    // same lock.
    sink->timedOut_ = true;
    pa_threaded_mainloop_signal(sink->loop_, 0);
}

bool PulseSink::waitUntil(bool (*ready)(PulseSink*), Clock::time_point deadline) {
    // A deadline already past gives a zero delay, so the timer fires almost at once and the wait
    // ends after one check.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    timedOut_ = false;
    pa_time_event* timer =
        pa_context_rttime_new(context_, pa_rtclock_now() + pa_usec_t(std::max<int64_t>(left.count(), 0)),
                              &PulseSink::waitTimedOut, this);
    bool ok = false;
    for (;;) {
        if (ready(this)) {
            ok = true;
            break;
        }
        // With a null timer nothing could end the wait, so the condition is checked only once.
        if (failed_.load() || timedOut_ || !timer) {
            break;
        }
        // Releases the lock while sleeping, so callbacks can run and signal.
        pa_threaded_mainloop_wait(loop_);
    }
    if (timer) {
        pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    }
    return ok;
}

Status PulseSink::open(int sampleRate, int channels, WakeFunction wake) {
    // Ends any earlier connection first, so open can be called again on the same sink.
    close();
    if (sampleRate <= 0 || channels <= 0 || channels > int(PA_CHANNELS_MAX)) {
        return kStatusInvalidParameter;
    }
    pa_sample_spec sampleSpec;
    sampleSpec.format = PA_SAMPLE_S16NE;
    sampleSpec.rate = uint32_t(sampleRate);
    sampleSpec.channels = uint8_t(channels);
    // The decoder gives channels in WAVE order (front left, front right, centre, LFE, ...).
    pa_channel_map map;
    pa_channel_map_init_auto(&map, uint32_t(channels), PA_CHANNEL_MAP_WAVEEX);
    sampleRate_ = sampleRate;
    // Bytes per frame are 2 per channel (4 for stereo); this turns the server's byte counts into
    // frames.
    frameBytes_ = pa_frame_size(&sampleSpec);
    failed_.store(false);
    drained_.store(false);
    written_ = 0;
    floor_ = 0;

    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
        platform::log("PulseAudio output: cannot make a main loop");
        return kStatusSinkFailed;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Corvane");
    if (!context_ || pa_threaded_mainloop_start(loop_) < 0) {
        platform::log("PulseAudio output: cannot set up a connection");
        close();
        return kStatusSinkFailed;
    }
    // One deadline covers both the context and the stream connection, so together they wait at
    // most five seconds.
    const auto deadline = Clock::now() + kSetUpPatience;
    std::string error;
    {
        LoopLock lock(loop_);
        // Set under the lock because the loop thread is already running and its callbacks read
        // wake_.
        wake_ = std::move(wake);
        pa_context_set_state_callback(context_, &PulseSink::contextState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
            !waitUntil([](PulseSink* s) { return pa_context_get_state(s->context_) == PA_CONTEXT_READY; },
                       deadline)) {
            // timedOut_ tells a silent server apart from one that refused.
            error = timedOut_ ? "the server does not answer" : pa_strerror(pa_context_errno(context_));
        } else if (!(stream_ = pa_stream_new(context_, "Live feed", &sampleSpec, &map))) {
            error = pa_strerror(pa_context_errno(context_));
        } else {
            pa_stream_set_state_callback(stream_, &PulseSink::streamState, this);
            pa_stream_set_write_callback(stream_, &PulseSink::streamRequest, this);
            pa_buffer_attr attr;
            // maxlength and fragsize of -1 leave them to the server; tlength and minreq ask for
            // the target and step sizes, which the server may change.
            attr.maxlength = uint32_t(-1);
            attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kSinkTargetSeconds * 1e6), &sampleSpec));
            // Start playing once 20 ms are there: a short ending must not wait for a fuller buffer.
            attr.prebuf = uint32_t(pa_usec_to_bytes(20 * 1000, &sampleSpec));
            attr.minreq = uint32_t(pa_usec_to_bytes(pa_usec_t(kSinkRequestSeconds * 1e6), &sampleSpec));
            attr.fragsize = uint32_t(-1);
            const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY |
                                                 PA_STREAM_AUTO_TIMING_UPDATE);
            if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
                !waitUntil([](PulseSink* s) { return pa_stream_get_state(s->stream_) == PA_STREAM_READY; },
                           deadline)) {
                error = timedOut_ ? "the server does not answer" : pa_strerror(pa_context_errno(context_));
            } else if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_)) {
                // The step reported to the writer is what the server granted, in frames and at
                // least 1.
                requestFrames_ = std::max<uint64_t>(granted->minreq / frameBytes_, 1);
            }
        }
    }
    // close runs after the lock block ends, because it stops the loop thread, which must not be
    // done while holding the loop's lock.
    if (!error.empty()) {
        platform::log("PulseAudio output: %s", error.c_str());
        close();
        return kStatusSinkFailed;
    }
    return kNoErr;
}

uint64_t PulseSink::writableFrames() {
    if (!stream_) {
        return 0;
    }
    LoopLock lock(loop_);
    const size_t bytes = pa_stream_writable_size(stream_);
    // size_t(-1) is PulseAudio's error value; it reads as nothing writable.
    return bytes == size_t(-1) ? 0 : bytes / frameBytes_;
}

Status PulseSink::write(const int16_t* samples, size_t frames) {
    if (!stream_ || failed_.load()) {
        return kStatusSinkFailed;
    }
    LoopLock lock(loop_);
    // With no free callback, PulseAudio copies the samples, so the caller can reuse its buffer at
    // once.
    if (pa_stream_write(stream_, samples, frames * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        platform::log("PulseAudio output: write failed: %s", pa_strerror(pa_context_errno(context_)));
        return kStatusSinkFailed;
    }
    written_ += frames;
    // New audio means an earlier drain no longer counts as finished.
    drained_.store(false);
    return kNoErr;
}

SinkStatus PulseSink::status() {
    SinkStatus st;
    st.requestFrames = requestFrames_;
    st.failed = failed_.load();
    st.drained = drained();
    if (!stream_) {
        return st;
    }
    LoopLock lock(loop_);
    const size_t bytes = pa_stream_writable_size(stream_);
    st.writableFrames = bytes == size_t(-1) ? 0 : bytes / frameBytes_;
    st.playedFrames = playedLocked();
    return st;
}

uint64_t PulseSink::playedFrames() {
    if (!stream_) {
        return 0;
    }
    LoopLock lock(loop_);
    return playedLocked();
}

uint64_t PulseSink::playedLocked() {
    uint64_t played = floor_;
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &usec, &negative) == 0) {
        // Latency is what was written but not yet heard; "negative" means the server has
        // played past what it was given (it ran dry).
        const uint64_t held = negative ? 0 : uint64_t(usec) * uint64_t(sampleRate_) / 1000000u;
        played = written_ > held ? written_ - held : 0;
    }
    // If the latency is not known yet, the result is floor_. It never drops below the last discard
    // and never exceeds what was written.
    return std::clamp(played, floor_, written_);
}

void PulseSink::setPaused(bool paused) {
    if (!stream_) {
        return;
    }
    LoopLock lock(loop_);
    // Corking takes effect on the server without waiting for its reply.
    dropOperation(pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr));
}

void PulseSink::discard() {
    if (!stream_) {
        return;
    }
    LoopLock lock(loop_);
    dropOperation(pa_stream_flush(stream_, nullptr, nullptr));
    // After a flush, everything written so far counts as played, so playedFrames does not go back.
    floor_ = written_;
}

void PulseSink::startDrain() {
    if (!stream_) {
        drained_.store(true);
        return;
    }
    LoopLock lock(loop_);
    drained_.store(false);
    pa_operation* operation = pa_stream_drain(stream_, &PulseSink::drainDone, this);
    // If the drain request cannot be made, the drain is reported done at once, so the writer does
    // not wait for a callback that would not come.
    if (!operation) {
        drained_.store(true);
    }
    dropOperation(operation);
}

void PulseSink::close() {
    if (!loop_) {
        return;
    }
    {
        LoopLock lock(loop_);
        wake_ = nullptr; // nothing reaches the owner any more
        if (stream_) {
            // Callbacks are detached before disconnecting, so none reaches this object while it is
            // torn down.
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // Stops and joins the loop thread after the lock is released.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

} // namespace platform::audio
