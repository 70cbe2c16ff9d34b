#pragma once
// A sink that plays nothing, in real time (or faster). Output thread only.
#include "platform/audio/AudioSink.h"
#include "platform/audio/RealTimePacer.h"

namespace platform::audio {

class NullSink final : public AudioSink {
public:
    explicit NullSink(double speed) : speed_(speed) {}
    Status open(int sampleRate, int channels) override;
    Status write(const int16_t* samples, size_t frames) override;
    uint64_t latencyFrames() override { return 0; }
    void restartClock() override { pacer_.restart(); }
    void discard() override {}
    void drain() override {}
    void close() override {}
    std::string name() const override { return "null"; }

private:
    double speed_;
    RealTimePacer pacer_;
};

} // namespace platform::audio
