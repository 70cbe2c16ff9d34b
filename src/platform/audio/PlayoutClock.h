#pragma once
// The play-out of a sound device that has no hardware behind it (the null and WAV sinks): a
// buffer that takes up to `target` frames and plays them at the sample rate (times `speed`)
// while it is not paused, as a sound server's buffer does. It asks for more audio in steps of
// `request` frames, so that a writer wakes once per step instead of once per small piece, and it
// says when that will be, so that the writer can wait exactly that long. When it has played
// everything it was given it stops, and starts again with the next write (an underrun).
// Times come from the steady clock. Not thread-safe: the sink's (output) thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::audio {

class PlayoutClock {
public:
    using Clock = std::chrono::steady_clock;

    void configure(int sampleRate, double speed, uint64_t targetFrames, uint64_t requestFrames);
    // Frames it takes now.
    uint64_t writable(Clock::time_point now) const;
    // When it will next take `request` frames (now, when it already does; never while paused).
    Clock::time_point nextRequest(Clock::time_point now) const;
    void wrote(uint64_t frames, Clock::time_point now);
    // Frames heard so far (since configure()).
    uint64_t played(Clock::time_point now) const;
    uint64_t written() const { return written_; }
    void setPaused(bool paused, Clock::time_point now);
    // Drops what has not been heard.
    void discard(Clock::time_point now);
    uint64_t requestFrames() const { return request_; }

private:
    double framesPerSecond_ = 44100;
    uint64_t target_ = 0;
    uint64_t request_ = 0;
    uint64_t written_ = 0;
    uint64_t playedAtAnchor_ = 0; // heard when the clock was last anchored
    Clock::time_point anchor_{};
    bool paused_ = false;
};

} // namespace platform::audio
