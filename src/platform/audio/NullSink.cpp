#include "platform/audio/NullSink.h"

namespace platform::audio {

Status NullSink::open(int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) {
        return kStatusInvalidParameter;
    }
    pacer_.configure(sampleRate, speed_);
    return kNoErr;
}

Status NullSink::write(const int16_t* /*samples*/, size_t frames) {
    pacer_.pace(frames);
    return kNoErr;
}

} // namespace platform::audio
