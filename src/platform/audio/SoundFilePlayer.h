#pragma once
// A small player for one sound file of the bundle (16-bit PCM WAV): the tool sounds, not the
// stream. It plays on a thread of its own into the sink the settings choose (the sound server,
// or the null or WAV sink in tests), so the stream's output queue is never touched.
//
// numberOfLoops is how many times the sound plays again after the first time (0: once); it is
// read at the end of each pass, so setting it right after play() still counts. stop() returns
// once the thread has ended and what was written but not heard is dropped.
//
// Threads: every member is called on one thread (the main thread); the player's own thread only
// writes to the sink. Destroying the player stops it.
#include "platform/audio/AudioTypes.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::audio {

class AudioSink;

class SoundFilePlayer {
public:
    // Reads the whole file; null when it is missing or not 16-bit PCM WAV.
    static std::unique_ptr<SoundFilePlayer> initWithContentsOfURL(const std::string& path);
    ~SoundFilePlayer();
    SoundFilePlayer(const SoundFilePlayer&) = delete;
    SoundFilePlayer& operator=(const SoundFilePlayer&) = delete;

    // Opens the output so that play() starts at once; false when no sink could be opened.
    bool prepareToPlay();
    bool play();
    void stop();
    // True from play() until stop() or the last loop has been written.
    bool isPlaying() const { return playing_.load(); }

    void setNumberOfLoops(int loops) { numberOfLoops_.store(loops); }
    int numberOfLoops() const { return numberOfLoops_.load(); }

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    double duration() const;
    // Passes started so far (the first play is pass 1).
    int passesStarted() const { return passes_.load(); }

private:
    SoundFilePlayer() = default;
    void run();
    void join();
    // Player's thread: waits until the sink takes `wanted` frames (true), or stop() was asked or
    // the sink failed (false). With `drain`, waits instead until all `written` frames were heard.
    bool waitForSink(bool drain, uint64_t written, uint64_t wanted);

    std::vector<int16_t> samples_; // interleaved
    int sampleRate_ = 0;
    int channels_ = 0;
    std::unique_ptr<AudioSink> sink_; // owned by the thread while it runs
    std::thread thread_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> numberOfLoops_{0};
    std::atomic<int> passes_{0};
    // The sink's wake function and stop() end the player thread's waits.
    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool woken_ = false; // wakeMutex_
};

} // namespace platform::audio
