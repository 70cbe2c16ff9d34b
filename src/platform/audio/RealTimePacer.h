#pragma once
// Makes a sink that has no hardware behind it take as long as playback would: after frames are
// written, sleeps until their play time (from the clock's start) has passed. Output thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::audio {

class RealTimePacer {
public:
    void configure(int sampleRate, double speed);
    void restart();
    void pace(size_t frames);

private:
    double framesPerSecond_ = 44100;
    std::chrono::steady_clock::time_point start_{};
    uint64_t frames_ = 0;
    bool started_ = false;
};

} // namespace platform::audio
