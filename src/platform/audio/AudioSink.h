#pragma once
// Where an output queue's PCM goes: the sound server, nowhere (paced in real time) or a WAV file.
//
// Threads: a sink is created on any thread and then used only by its queue's output thread.
// PCM is interleaved signed 16-bit native-endian at the rate and channel count given to open().
#include "platform/audio/AudioTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

class AudioSink {
public:
    virtual ~AudioSink() = default;

    virtual Status open(int sampleRate, int channels) = 0;
    // Blocks as playback does: the paced sinks return once the frames' play time has passed,
    // the sound server once it has room for them.
    virtual Status write(const int16_t* samples, size_t frames) = 0;
    // Frames written but not yet heard.
    virtual uint64_t latencyFrames() = 0;
    // Output was held (pause, ran dry): the paced sinks restart their clock from now.
    virtual void restartClock() = 0;
    // Drops what was written but not yet heard (stop at once).
    virtual void discard() = 0;
    // Waits until everything written has been heard (stop after playing out).
    virtual void drain() = 0;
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

// Creates and opens the sink; automatic means the sound server when one answers, else null.
Status openSink(const SinkChoice& choice, int sampleRate, int channels, std::unique_ptr<AudioSink>* out);

} // namespace platform::audio
