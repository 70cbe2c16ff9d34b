/*
 * Keeps the process-wide audio session state in one object built on first use. The category and
 * the active flag are plain values behind a mutex, the interruption listener is set once by
 * initialize(), and raiseInterruption() posts its delivery to the main queue. The output-refused
 * flag is an atomic kept apart from the mutex, so queues can read it without taking the session
 * lock.
 */
#include "platform/audio/AudioSession.h"

#include "platform/foundation/MainQueue.h"

#include <atomic>
#include <mutex>

namespace platform::audio {
namespace {

struct SessionState {
    std::mutex mutex;
    bool initialized = false;                              // guarded by mutex
    AudioSession::InterruptionListener listener = nullptr; // guarded by mutex
    void* clientData = nullptr;                            // guarded by mutex
    uint32_t category = 0;                                 // guarded by mutex
    bool active = false;                                   // guarded by mutex
    std::atomic<bool> outputRefused{false};
};

// A function-local static, so the state is built on first use, thread-safely, whatever the order
// in which static objects are created.
SessionState& state() {
    static SessionState s;
    return s;
}

} // namespace

Status AudioSession::initialize(InterruptionListener listener, void* clientData) {
    SessionState& s = state();
    std::lock_guard lock(s.mutex);
    // A null listener still counts: after any first call, even one with nullptr, no listener can
    // be set.
    if (s.initialized) {
        return kStatusUnspecified; // the process's listener is already set
    }
    s.initialized = true;
    s.listener = listener;
    s.clientData = clientData;
    return kNoErr;
}

Status AudioSession::setCategory(uint32_t category) {
    SessionState& s = state();
    std::lock_guard lock(s.mutex);
    s.category = category;
    return kNoErr;
}

uint32_t AudioSession::category() {
    SessionState& s = state();
    std::lock_guard lock(s.mutex);
    return s.category;
}

Status AudioSession::setActive(bool active) {
    SessionState& s = state();
    std::lock_guard lock(s.mutex);
    s.active = active;
    return kNoErr;
}

bool AudioSession::isActive() {
    SessionState& s = state();
    std::lock_guard lock(s.mutex);
    return s.active;
}

void AudioSession::raiseInterruption(uint32_t interruptionState) {
    // Only interruptionState is captured; the listener and its data are read when the main queue
    // runs the block, not when the interruption is raised.
    platform::dispatchMain([interruptionState] {
        SessionState& s = state();
        InterruptionListener listener = nullptr;
        void* clientData = nullptr;
        {
            std::lock_guard lock(s.mutex);
            listener = s.listener;
            clientData = s.clientData;
        }
        // Called without the lock: the listener may ask the session about itself.
        if (listener) {
            listener(clientData, interruptionState);
        }
    });
}

void AudioSession::setOutputRefused(bool refused) {
    state().outputRefused.store(refused);
}

bool AudioSession::outputRefused() {
    return state().outputRefused.load();
}

} // namespace platform::audio
