#pragma once
// Finds out whether an ADTS AAC stream carries SBR (HE-AAC) or parametric stereo (HE-AAC v2).
// Neither shows in the ADTS header (the signalling is implicit), so the first frame is decoded
// once with libavcodec: the decoder reports the profile it found, and its output runs at twice
// the header's sample rate (SBR) or in stereo from a mono header (PS). Any thread; no state.
#include <cstddef>
#include <cstdint>

namespace platform::audio {

struct AacExtensions {
    bool sbr = false;
    bool ps = false;
};

// frame: one whole ADTS frame (header included). Answers false when the frame cannot be decoded;
// *out then says neither extension is present.
bool probeAacExtensions(const uint8_t* frame, size_t bytes, int headerSampleRate, int headerChannels,
                        AacExtensions* out);

// How many probes have opened a decoder in this process: each costs far more than parsing a frame
// (for tests and benchmarks of the parser).
uint64_t aacProbesRun();

} // namespace platform::audio
