#pragma once
// Where an output queue's PCM goes: the sound server, nowhere (paced in real time) or a WAV file.
//
// Threads: a sink is created on any thread and then used only by its queue's output thread
// (which never holds a lock that the sink's wake function takes while it calls the sink).
// PCM is interleaved signed 16-bit native-endian at the rate and channel count given to open().
#include "platform/audio/AudioTypes.h"

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

// Every sink keeps about kSinkTargetSeconds of audio and asks for more in steps of about
// kSinkRequestSeconds: its writer then wakes a few times a second, not once per small piece.
// Pause, stop and the time and levels the screens show do not wait for what it holds: it is
// paused (corked) and emptied at once, and the queue works out what has been heard.
constexpr double kSinkTargetSeconds = 0.5;
constexpr double kSinkRequestSeconds = 0.25;

// What the output thread asks of a sink each time it looks (see AudioSink).
struct SinkStatus {
    uint64_t playedFrames = 0;
    uint64_t writableFrames = 0;
    uint64_t requestFrames = 1;
    std::chrono::steady_clock::time_point nextWake = std::chrono::steady_clock::time_point::max();
    bool failed = false;
    bool drained = false;
};

class AudioSink {
public:
    using Clock = std::chrono::steady_clock;
    using WakeFunction = std::function<void()>;

    virtual ~AudioSink() = default;

    // `wake` is called on a thread of the sink's own (the sound server's) when the sink wants
    // audio, has played out after startDrain(), or has failed. It must not block, and it may be
    // called while the sink holds its own lock: the caller must not call into the sink while
    // holding a lock that `wake` takes. Sinks paced by the clock never call it; nextWake() says
    // when they will want audio.
    virtual Status open(int sampleRate, int channels, WakeFunction wake) = 0;
    // Frames it takes now without waiting.
    virtual uint64_t writableFrames() = 0;
    // It asks for audio in steps of about this many frames.
    virtual uint64_t requestFrames() = 0;
    // When a paced sink will next take requestFrames(); Clock::time_point::max() for a sink that
    // calls `wake` instead, and while paused.
    virtual Clock::time_point nextWake() = 0;
    // Takes at most writableFrames(); does not wait for playback.
    virtual Status write(const int16_t* samples, size_t frames) = 0;
    // Frames heard since open(): written ones minus what it still holds (discard() drops those).
    virtual uint64_t playedFrames() = 0;
    // Holds playback (what it holds stays), or goes on.
    virtual void setPaused(bool paused) = 0;
    // Drops what was written but not yet heard (stop at once).
    virtual void discard() = 0;
    // Plays out what it holds, also less than it would start playing with; drained() answers
    // once everything written has been heard (or the sink has failed).
    virtual void startDrain() = 0;
    virtual bool drained() = 0;
    // The sound server went away or refused the stream.
    virtual bool failed() = 0;
    // All of the above at once (a sink with a lock takes it once).
    virtual SinkStatus status() {
        SinkStatus s;
        s.playedFrames = playedFrames();
        s.writableFrames = writableFrames();
        s.requestFrames = requestFrames();
        s.nextWake = nextWake();
        s.failed = failed();
        s.drained = drained();
        return s;
    }
    virtual void close() = 0;
    virtual std::string name() const = 0;
};

// What the settings ask for; resolved by chooseSink() when a queue is created.
struct SinkChoice {
    enum class Kind { Automatic, Pulse, Null, Wav } kind = Kind::Automatic;
    std::string wavPath;
    double speed = 1.0;      // paced sinks: > 1 runs faster than real time
    std::string description; // the setting's text, for log lines
};

// CORVANE_AUDIO_OUTPUT, else the setting "audioOutput"; "pulse", "null", "wav:PATH", else automatic.
// CORVANE_NULL_SINK_SPEED, else the setting "nullSinkSpeed"; values above 1 speed up the paced sinks.
SinkChoice chooseSink();

// Called when the automatic choice finds no sound server and plays to the null output, so that
// the application can tell the user why nothing is heard: once, and again only after a sound
// server has answered in between (or a new handler was set). Runs on the thread that opens the
// output (a stream or sound thread), never with an audio lock held. Set at start-up; an empty
// handler (the default) only leaves the log line.
void setNoSoundServerHandler(std::function<void()> handler);

// Creates and opens the sink; automatic means the sound server when one answers, else null.
Status openSink(const SinkChoice& choice, int sampleRate, int channels, AudioSink::WakeFunction wake,
                std::unique_ptr<AudioSink>* out);

} // namespace platform::audio
