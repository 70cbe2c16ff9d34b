#pragma once
// White-box access to an engine for tests of rules that a live stream cannot pin down to the
// byte (the predicates in every state, the first-error rule, the buffer pool's fill rules).
#include "engine/StreamEngine.h"

#include <mutex>

class StreamEngineTestAccess {
public:
    static void setStateRaw(StreamEngine& e, int32_t s) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        e.state_.store(s);
    }
    static int32_t errorCode(StreamEngine& e) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        return e.errorCode;
    }
    static void setErrorCode(StreamEngine& e, int32_t code) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        e.errorCode = code;
    }
    static int32_t stopReason(StreamEngine& e) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        return e.stopReason;
    }
    static void setErr(StreamEngine& e, int32_t status) { e.err.store(status); }
    // Whether the engine has a queue and it reports that it runs.
    static bool queueIsRunning(StreamEngine& e) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        uint32_t running = 0;
        uint32_t size = sizeof(running);
        return e.audioQueue && e.audioQueue->getProperty(platform::audio::kQueueIsRunning, &running, &size) == 0 &&
               running != 0;
    }
    // Stops the output queue behind the engine's back, as a failed sound output does.
    static bool stopQueueBehindTheEnginesBack(StreamEngine& e) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        return e.audioQueue && e.audioQueue->stop(true) == 0;
    }

    // Makes the engine ready to take packets as its stream thread would be after the first
    // bytes of a response: a read stream (never opened), a parser, the given format, state 2.
    // Call from one thread only, with no stream thread running.
    static bool prepareForPackets(StreamEngine& e, const platform::audio::StreamFormat& format) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        platform::net::HTTPRequest request;
        request.url = "http://127.0.0.1:9/unused";
        e.stream = platform::net::HTTPReadStream::createForRequest(request);
        auto noProperty = [](void*, platform::audio::AudioFileStream*, uint32_t, uint32_t*) {};
        auto noPackets = [](void*, uint32_t, uint32_t, const void*,
                            const platform::audio::PacketDescription*) {};
        if (platform::audio::AudioFileStream::open(&e, noProperty, noPackets, platform::audio::kFileTypeMP3,
                                                   &e.audioFileStream) != 0)
            return false;
        e.asbd = format;
        e.state_.store(StreamerStateWaitingForData);
        return e.stream != nullptr;
    }
    // Disposes of what prepareForPackets and the packets made, and returns the engine to idle.
    static void tearDown(StreamEngine& e) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        e.cleanUp();
    }

    struct Pool {
        uint32_t fillBufferIndex, bytesFilled, packetsFilled, packetBufferSize;
        int32_t buffersUsed;
        uint32_t enqueuedBytes[kNumAQBufs];
        bool inuse[kNumAQBufs];
    };
    static Pool pool(StreamEngine& e) {
        std::lock_guard<std::recursive_mutex> guard(e.lock_);
        Pool p{e.fillBufferIndex,
               e.bytesFilled,
               e.packetsFilled,
               e.packetBufferSize,
               e.buffersUsed.load(),
               {},
               {}};
        std::lock_guard<std::mutex> poolGuard(e.queueBuffersMutex);
        for (uint32_t i = 0; i < kNumAQBufs; ++i) {
            p.enqueuedBytes[i] = e.audioQueueBuffer[i] ? e.audioQueueBuffer[i]->audioDataByteSize : 0;
            p.inuse[i] = e.inuse[i];
        }
        return p;
    }
};
