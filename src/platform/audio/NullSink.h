#pragma once
// A sink that plays nothing, in real time (or faster): it keeps and asks for audio as a sound
// server's buffer does (PlayoutClock), and its writer waits until nextWake(). Output thread only.
#include "platform/audio/AudioSink.h"
#include "platform/audio/PlayoutClock.h"

namespace platform::audio {

class NullSink : public AudioSink {
public:
    explicit NullSink(double speed) : speed_(speed) {}
    Status open(int sampleRate, int channels, WakeFunction wake) override;
    uint64_t writableFrames() override { return clock_.writable(Clock::now()); }
    uint64_t requestFrames() override { return clock_.requestFrames(); }
    Clock::time_point nextWake() override { return clock_.nextRequest(Clock::now()); }
    Status write(const int16_t* samples, size_t frames) override;
    uint64_t playedFrames() override { return clock_.played(Clock::now()); }
    void setPaused(bool paused) override { clock_.setPaused(paused, Clock::now()); }
    void discard() override { clock_.discard(Clock::now()); }
    void startDrain() override {}
    bool drained() override { return clock_.played(Clock::now()) >= clock_.written(); }
    bool failed() override { return false; }
    void close() override {}
    std::string name() const override { return "null"; }

protected:
    PlayoutClock clock_;
    double speed_;
};

} // namespace platform::audio
