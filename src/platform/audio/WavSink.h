#pragma once
// A sink that writes a 16-bit PCM WAV file, paced like the null sink. The header's sizes are
// brought up to date after every write, so the file is a valid WAV file at any moment, also
// when the program ends without closing it. Output thread only.
#include "platform/audio/AudioSink.h"
#include "platform/audio/RealTimePacer.h"

#include <cstdio>

namespace platform::audio {

class WavSink final : public AudioSink {
public:
    WavSink(std::string path, double speed) : path_(std::move(path)), speed_(speed) {}
    ~WavSink() override { close(); }
    Status open(int sampleRate, int channels) override;
    Status write(const int16_t* samples, size_t frames) override;
    uint64_t latencyFrames() override { return 0; }
    void restartClock() override { pacer_.restart(); }
    void discard() override {}
    void drain() override {}
    void close() override;
    std::string name() const override { return "wav:" + path_; }

private:
    bool writeHeader();

    std::string path_;
    double speed_;
    RealTimePacer pacer_;
    std::FILE* file_ = nullptr;
    int sampleRate_ = 0;
    int channels_ = 0;
    uint64_t dataBytes_ = 0;
};

} // namespace platform::audio
