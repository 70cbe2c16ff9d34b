#pragma once
// The process's audio session: its category, whether it is active, and interruptions.
//
// On a desktop an interruption is another program taking the sound output exclusively, or the
// user's session being locked when the setting "pauseOnLock" asks for it; tests raise them with
// raiseInterruption(). The listener always runs on the main thread (through the main queue).
#include "platform/audio/AudioTypes.h"

namespace platform::audio {

constexpr uint32_t kSessionCategoryProperty = fourCC("acat");
constexpr uint32_t kSessionCategoryMediaPlayback = fourCC("medi");
constexpr uint32_t kInterruptionEnd = 0;   // the interruption has ended
constexpr uint32_t kInterruptionBegin = 1; // an interruption begins

class AudioSession {
public:
    using InterruptionListener = void (*)(void* clientData, uint32_t interruptionState);

    // The first call sets the listener for the process; later calls change nothing and answer
    // a non-zero status.
    static Status initialize(InterruptionListener listener, void* clientData);
    static Status setCategory(uint32_t category);
    static uint32_t category();
    static Status setActive(bool active);
    static bool isActive();

    // Delivers an interruption to the listener on the main thread (queued; returns at once).
    static void raiseInterruption(uint32_t interruptionState);
    // While set, audio queues refuse to start (start() answers kStatusOutputRefused), as a
    // phone refuses output during a call.
    static void setOutputRefused(bool refused);
    static bool outputRefused();
};

} // namespace platform::audio
