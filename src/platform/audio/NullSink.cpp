/*
 * Plays nothing: open sizes the PlayoutClock from the sample rate and speed, and write only
 * reports frame counts to that clock, which then paces the writer.
 */
#include "platform/audio/NullSink.h"

namespace platform::audio {

Status NullSink::open(int sampleRate, int channels, WakeFunction /*wake*/) {
    if (sampleRate <= 0 || channels <= 0) {
        return kStatusInvalidParameter;
    }
    clock_.configure(sampleRate, speed_, uint64_t(sampleRate * kSinkTargetSeconds),
                     uint64_t(sampleRate * kSinkRequestSeconds));
    return kNoErr;
}

Status NullSink::write(const int16_t* /*samples*/, size_t frames) {
    // The samples are never read; only the frame count moves the clock's written total, which
    // drained() compares with what it has played.
    clock_.wrote(frames, Clock::now());
    return kNoErr;
}

} // namespace platform::audio
