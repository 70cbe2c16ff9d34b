#include "platform/audio/PulseSink.h"

#include "platform/foundation/Log.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace platform::audio {

Status PulseSink::open(int sampleRate, int channels) {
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
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(150 * 1000, &sampleSpec));
    // Start playing once 20 ms are there: a short ending must not wait for a fuller buffer.
    attr.prebuf = uint32_t(pa_usec_to_bytes(20 * 1000, &sampleSpec));
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "Corvane", PA_STREAM_PLAYBACK, nullptr, "Live feed", &sampleSpec, &map,
                            &attr, &error);
    if (!stream_) {
        platform::log("PulseAudio output: %s", pa_strerror(error));
        return kStatusSinkFailed;
    }
    sampleRate_ = sampleRate;
    channels_ = channels;
    return kNoErr;
}

Status PulseSink::write(const int16_t* samples, size_t frames) {
    if (!stream_) {
        return kStatusSinkFailed;
    }
    int error = 0;
    if (pa_simple_write(stream_, samples, frames * size_t(channels_) * 2, &error) < 0) {
        platform::log("PulseAudio output: write failed: %s", pa_strerror(error));
        return kStatusSinkFailed;
    }
    return kNoErr;
}

uint64_t PulseSink::latencyFrames() {
    if (!stream_) {
        return 0;
    }
    int error = 0;
    const pa_usec_t usec = pa_simple_get_latency(stream_, &error);
    if (usec == pa_usec_t(-1)) {
        return 0;
    }
    return uint64_t(usec) * uint64_t(sampleRate_) / 1000000u;
}

void PulseSink::discard() {
    if (stream_) {
        int error = 0;
        pa_simple_flush(stream_, &error);
    }
}

void PulseSink::drain() {
    if (stream_) {
        int error = 0;
        pa_simple_drain(stream_, &error);
    }
}

void PulseSink::close() {
    if (stream_) {
        pa_simple_free(stream_);
        stream_ = nullptr;
    }
}

} // namespace platform::audio
