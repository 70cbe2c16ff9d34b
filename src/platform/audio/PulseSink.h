#pragma once
// A sink on the PulseAudio server (PipeWire's pulse server serves it too), through the blocking
// pa_simple API: write() blocks while the server's buffer is full. The buffer is kept short
// (about 150 ms) so that pause and stop take effect soon. Output thread only.
#include "platform/audio/AudioSink.h"

struct pa_simple;

namespace platform::audio {

class PulseSink final : public AudioSink {
public:
    ~PulseSink() override { close(); }
    Status open(int sampleRate, int channels) override;
    Status write(const int16_t* samples, size_t frames) override;
    uint64_t latencyFrames() override;
    void restartClock() override {}
    void discard() override;
    void drain() override;
    void close() override;
    std::string name() const override { return "pulse"; }

private:
    pa_simple* stream_ = nullptr; // owned; freed by close()
    int sampleRate_ = 0;
    int channels_ = 0;
};

} // namespace platform::audio
