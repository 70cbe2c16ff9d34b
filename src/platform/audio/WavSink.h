#pragma once
// A sink that writes a 16-bit PCM WAV file, paced like the null sink (whose play-out it shares).
// The header's sizes are brought up to date after every write, so the file is a valid WAV file at
// any moment, also when the program ends without closing it. Output thread only.
#include "platform/audio/NullSink.h"

#include <cstdio>

namespace platform::audio {

class WavSink final : public NullSink {
public:
    WavSink(std::string path, double speed) : NullSink(speed), path_(std::move(path)) {}
    ~WavSink() override { close(); }
    Status open(int sampleRate, int channels, WakeFunction wake) override;
    Status write(const int16_t* samples, size_t frames) override;
    void close() override;
    std::string name() const override { return "wav:" + path_; }

private:
    bool writeHeader();

    std::string path_;
    std::FILE* file_ = nullptr;
    int sampleRate_ = 0;
    int channels_ = 0;
    uint64_t dataBytes_ = 0;
};

} // namespace platform::audio
