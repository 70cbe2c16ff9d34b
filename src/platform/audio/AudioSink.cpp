/*
 * Turns the output setting into a SinkChoice and opens the matching sink. chooseSink() reads the
 * environment first and the stored settings second. openSink() builds the sink from that choice;
 * for the automatic choice it tries PulseAudio and falls back to the null sink. The
 * no-sound-server handler and its told flag are shared state under one mutex: a fallback tells the
 * user once, and a successful automatic open or a new handler rearms it.
 */
#include "platform/audio/AudioSink.h"

#include "platform/audio/NullSink.h"
#include "platform/audio/PulseSink.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <mutex>

namespace platform::audio {

namespace {
std::mutex gNoSoundServerMutex;
std::function<void()> gNoSoundServerHandler; // guarded by gNoSoundServerMutex
// Told since a sound server last answered: every play and resume opens the output anew, and
// the user hears of the missing server once, not at each of them.
bool gNoSoundServerTold = false; // guarded by gNoSoundServerMutex

void tellNoSoundServer() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> guard(gNoSoundServerMutex);
        if (gNoSoundServerTold)
            return;
        handler = gNoSoundServerHandler;
        // This is marked told only when a handler exists, so a failure that happens before the
        // application sets its handler leaves the next failure to be told. The handler runs after
        // the lock is released, so it may itself call setNoSoundServerHandler().
        gNoSoundServerTold = bool(handler);
    }
    if (handler)
        handler();
}
} // namespace

void setNoSoundServerHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(gNoSoundServerMutex);
    gNoSoundServerHandler = std::move(handler);
    gNoSoundServerTold = false;
}

SinkChoice chooseSink() {
    SinkChoice choice;
    std::string text;
    if (const char* env = std::getenv("CORVANE_AUDIO_OUTPUT"); env && *env) {
        text = env;
    } else {
        text = platform::UserDefaults::standard().stringForKey("audioOutput");
    }
    choice.description = text.empty() ? "automatic" : text;
    if (text == "pulse") {
        choice.kind = SinkChoice::Kind::Pulse;
    } else if (text == "null") {
        choice.kind = SinkChoice::Kind::Null;
    } else if (text.rfind("wav:", 0) == 0 && text.size() > 4) {
        choice.kind = SinkChoice::Kind::Wav;
        choice.wavPath = text.substr(4);
    } else {
        if (!text.empty()) {
            platform::log("Unknown audio output \"%s\"; choosing automatically", text.c_str());
        }
        choice.kind = SinkChoice::Kind::Automatic;
    }
    double speed = 0;
    if (const char* env = std::getenv("CORVANE_NULL_SINK_SPEED"); env && *env) {
        speed = std::strtod(env, nullptr);
    } else {
        speed = platform::UserDefaults::standard().doubleForKey("nullSinkSpeed");
    }
    // strtod answers 0 for text it cannot read, and anything up to 1 becomes real time: "4" gives
    // 4.0, while "0.5" or "fast" give 1.0.
    choice.speed = speed > 1 ? speed : 1.0;
    return choice;
}

Status openSink(const SinkChoice& choice, int sampleRate, int channels, AudioSink::WakeFunction wake,
                std::unique_ptr<AudioSink>* out) {
    std::unique_ptr<AudioSink> sink;
    switch (choice.kind) {
    case SinkChoice::Kind::Pulse:
        sink = std::make_unique<PulseSink>();
        break;
    case SinkChoice::Kind::Null:
        sink = std::make_unique<NullSink>(choice.speed);
        break;
    case SinkChoice::Kind::Wav:
        sink = std::make_unique<WavSink>(choice.wavPath, choice.speed);
        break;
    case SinkChoice::Kind::Automatic: {
        auto pulse = std::make_unique<PulseSink>();
        // wake is an lvalue here, so PulseSink gets a copy and the original is still whole for the
        // null sink below if this open fails.
        if (pulse->open(sampleRate, channels, wake) == kNoErr) {
            {
                std::lock_guard<std::mutex> guard(gNoSoundServerMutex);
                gNoSoundServerTold = false; // a server that goes away later is told again
            }
            *out = std::move(pulse);
            return kNoErr;
        }
        platform::log("No sound server answered; playing to the null output");
        tellNoSoundServer();
        sink = std::make_unique<NullSink>(choice.speed);
        break;
    }
    }
    const Status status = sink->open(sampleRate, channels, std::move(wake));
    if (status != kNoErr) {
        return status;
    }
    *out = std::move(sink);
    return kNoErr;
}

} // namespace platform::audio
