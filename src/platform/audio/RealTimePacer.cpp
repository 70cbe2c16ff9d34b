/*
 * Paces a writer to real time: pace sleeps until the frames passed since the first call would have
 * played at the configured rate, so a sink with no clock of its own plays at normal speed.
 */
#include "platform/audio/RealTimePacer.h"

#include <thread>

namespace platform::audio {

void RealTimePacer::configure(int sampleRate, double speed) {
    framesPerSecond_ = double(sampleRate) * (speed > 0 ? speed : 1.0);
    restart();
}

void RealTimePacer::restart() {
    started_ = false;
    frames_ = 0;
}

void RealTimePacer::pace(size_t frames) {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
        start_ = now;
        started_ = true;
    }
    frames_ += frames;
    const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(double(frames_) / framesPerSecond_));
    if (due > now) {
        std::this_thread::sleep_until(due);
    } else if (now - due > std::chrono::milliseconds(200)) {
        // Far behind (the machine stalled): do not rush to catch up, play on from here.
        start_ = now;
        frames_ = 0;
    }
}

} // namespace platform::audio
