/*
 * Models a virtual playback buffer from an anchor: playedAtAnchor_ frames had been heard at
 * anchor_. From then on, frames are heard at framesPerSecond_ unless paused, never past written_.
 * wrote, setPaused and discard re-anchor so the straight-line estimate stays right, and writable
 * and nextRequest are both derived from played.
 */
#include "platform/audio/PlayoutClock.h"

#include <algorithm>

namespace platform::audio {

void PlayoutClock::configure(int sampleRate, double speed, uint64_t targetFrames, uint64_t requestFrames) {
    // A zero or negative speed counts as 1.
    framesPerSecond_ = double(sampleRate) * (speed > 0 ? speed : 1.0);
    target_ = std::max<uint64_t>(targetFrames, 1);
    // Keeping request between 1 and target means target_ - request_ in nextRequest cannot
    // underflow.
    request_ = std::clamp<uint64_t>(requestFrames, 1, target_);
    written_ = 0;
    playedAtAnchor_ = 0;
    anchor_ = Clock::now();
    paused_ = false;
}

uint64_t PlayoutClock::played(Clock::time_point now) const {
    if (paused_ || now <= anchor_) {
        return playedAtAnchor_;
    }
    const double elapsed = std::chrono::duration<double>(now - anchor_).count() * framesPerSecond_;
    const double played = double(playedAtAnchor_) + elapsed;
    return played >= double(written_) ? written_ : uint64_t(played);
}

uint64_t PlayoutClock::writable(Clock::time_point now) const {
    const uint64_t held = written_ - played(now);
    return held >= target_ ? 0 : target_ - held;
}

PlayoutClock::Clock::time_point PlayoutClock::nextRequest(Clock::time_point now) const {
    if (paused_) {
        return Clock::time_point::max();
    }
    const uint64_t low = target_ - request_; // it asks once it holds no more than this
    const uint64_t heard = played(now);
    if (written_ - heard <= low) {
        return now;
    }
    // Finds when played reaches written minus low. Example: 48000 frames/s, target 9600, request
    // 2400, written 9600, playedAtAnchor 0: low is 7200, so the request comes 2400 frames, 50 ms,
    // after the anchor.
    const double frames = double(written_ - low - playedAtAnchor_);
    return anchor_ + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(frames / framesPerSecond_));
}

void PlayoutClock::wrote(uint64_t frames, Clock::time_point now) {
    const uint64_t heard = played(now);
    if (heard >= written_) {
        // It had played everything: it starts again from this write.
        playedAtAnchor_ = heard;
        anchor_ = now;
    }
    written_ += frames;
}

void PlayoutClock::setPaused(bool paused, Clock::time_point now) {
    if (paused == paused_) {
        return;
    }
    playedAtAnchor_ = played(now);
    anchor_ = now;
    paused_ = paused;
}

void PlayoutClock::discard(Clock::time_point now) {
    playedAtAnchor_ = played(now);
    anchor_ = now;
    written_ = playedAtAnchor_;
}

} // namespace platform::audio
