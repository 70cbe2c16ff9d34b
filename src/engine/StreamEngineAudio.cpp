// StreamEngine: the parser's output, the audio queue and its pool of 16 buffers, elapsed time
// and level metering.
//
// The stream thread fills the buffer at fillBufferIndex and hands it to the queue; it waits
// (without the engine's lock) while that buffer is still queued, so it never runs more than 16
// buffers ahead of playback. The queue hands buffers back on its own callback thread.
#include "engine/StreamEngine.h"

#include "platform/audio/DeviceCapability.h"
#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

using namespace platform::audio;

// ---- platform callbacks: they only forward to the engine ------------------------------------

void StreamerFileStreamPropertyProc(void* inClientData, AudioFileStream* inAudioFileStream,
                                    uint32_t inPropertyID, uint32_t* ioFlags) {
    static_cast<StreamEngine*>(inClientData)
        ->handlePropertyChangeForFileStream(inAudioFileStream, inPropertyID, ioFlags);
}

void StreamerFileStreamPacketsProc(void* inClientData, uint32_t inNumberBytes, uint32_t inNumberPackets,
                                   const void* inInputData, const PacketDescription* inPacketDescriptions) {
    static_cast<StreamEngine*>(inClientData)
        ->handleAudioPackets(inInputData, inNumberBytes, inNumberPackets, inPacketDescriptions);
}

namespace {

void StreamerQueueBufferDoneProc(void* inClientData, AudioQueue* inAQ, AudioQueueBuffer* inBuffer) {
    static_cast<StreamEngine*>(inClientData)->handleBufferCompleteForQueue(inAQ, inBuffer);
}

void StreamerQueueRunningProc(void* inClientData, AudioQueue* inAQ, uint32_t inID) {
    static_cast<StreamEngine*>(inClientData)->handlePropertyChangeForQueue(inAQ, inID);
}

} // namespace

// ---- parser ---------------------------------------------------------------------------------

void StreamEngine::handlePropertyChangeForFileStream(AudioFileStream* inAudioFileStream,
                                                     uint32_t inPropertyID, uint32_t* /*ioFlags*/) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (isFinishing())
        return;

    if (inPropertyID == kParserReadyToProducePackets) {
        discontinuous.store(true);
    } else if (inPropertyID == kParserDataOffset) {
        int64_t offset = 0;
        uint32_t size = sizeof(offset);
        err.store(inAudioFileStream->getProperty(kParserDataOffset, &size, &offset));
        if (err.load() != 0)
            failWithErrorCode(StreamerErrorFileStreamGetProperty);
    } else if (inPropertyID == kParserAudioDataByteCount) {
        uint64_t byteCount = 0;
        uint32_t size = sizeof(byteCount);
        err.store(inAudioFileStream->getProperty(kParserAudioDataByteCount, &size, &byteCount));
        if (err.load() != 0)
            failWithErrorCode(StreamerErrorFileStreamGetProperty);
    } else if (inPropertyID == kParserDataFormat) {
        if (asbd.sampleRate == 0) {
            uint32_t size = sizeof(asbd);
            err.store(inAudioFileStream->getProperty(kParserDataFormat, &size, &asbd));
            if (err.load() != 0)
                failWithErrorCode(StreamerErrorFileStreamGetProperty);
        }
    } else if (inPropertyID == kParserFormatList) {
        uint32_t listSize = 0;
        bool writable = false;
        err.store(inAudioFileStream->getPropertyInfo(kParserFormatList, &listSize, &writable));
        if (err.load() != 0) {
            failWithErrorCode(StreamerErrorFileStreamGetProperty);
            return;
        }
        // Items are 44 bytes, so the second one is not aligned for a StreamFormat: read the
        // list as bytes and copy each item out.
        std::vector<uint8_t> list(listSize);
        err.store(inAudioFileStream->getProperty(kParserFormatList, &listSize, list.data()));
        if (err.load() != 0) {
            failWithErrorCode(StreamerErrorFileStreamGetProperty);
            return;
        }
        const size_t count = std::min<size_t>(listSize, list.size()) / sizeof(FormatListItem);
        for (size_t i = 0; i < count; ++i) {
            StreamFormat format;
            std::memcpy(&format, list.data() + i * sizeof(FormatListItem), sizeof(StreamFormat));
            if (format.formatID == kFormatMPEG4AAC_HE) {
                asbd = format;
                break;
            }
            if (format.formatID == kFormatMPEG4AAC_HE_V2) {
                if ((deviceCapabilityFlags() & kCapabilityArmv7) != 0 &&
                    platform::systemFrameworkVersionNumber() >=
                        platform::kFrameworkVersionWithMultitaskingFeatures) {
                    platform::log("HE-AACv2 found!");
                    asbd = format;
                    break;
                }
            }
        }
    }
}

void StreamEngine::handleAudioPackets(const void* inInputData, uint32_t inNumberBytes,
                                      uint32_t inNumberPackets,
                                      const PacketDescription* inPacketDescriptions) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (isFinishing())
            return;
        if (bitRate_.load() == 0)
            bitRate_.store(0xFFFFFFFFu); // only ever read as "audio has arrived"
        discontinuous.store(false);
        if (!audioQueue) {
            vbr = inPacketDescriptions != nullptr;
            createQueue();
        }
    }

    const auto* input = static_cast<const uint8_t*>(inInputData);

    if (inPacketDescriptions != nullptr) {
        // Packets with descriptions: whole packets per buffer.
        for (uint32_t i = 0; i < inNumberPackets; ++i) {
            const PacketDescription& description = inPacketDescriptions[i];
            const uint32_t packetSize = description.dataByteSize;
            uint32_t bufSpaceRemaining;
            {
                std::lock_guard<std::recursive_mutex> guard(lock_);
                if (isFinishing())
                    return;
                if (packetSize > packetBufferSize) {
                    failWithErrorCode(StreamerErrorPacketTooLarge);
                    return;
                }
                bufSpaceRemaining = packetBufferSize - bytesFilled;
                // The buffer also goes on once it holds its share of audio: buffer boundaries
                // fall on multiples of the fill target, so the buffers that start the queue hold
                // about one second (plus at most one packet) on every stream, small frames or
                // large. Handed on when the next packet comes, so that the end of a response
                // always finds the last buffer partly filled.
                if (packetsFilled > 0 && fillTargetFrames > 0 && framesEnqueued + framesFilled >= nextFillBoundary)
                    bufSpaceRemaining = 0;
            }

            if (bufSpaceRemaining < packetSize)
                enqueueBuffer();

            {
                std::lock_guard<std::recursive_mutex> guard(lock_);
                if (isFinishing())
                    return;
                if (bytesFilled + packetSize > packetBufferSize)
                    return; // the buffer was not handed on: drop the rest rather than overrun it
                AudioQueueBuffer* fillBuf = audioQueueBuffer[fillBufferIndex];
                std::memcpy(static_cast<uint8_t*>(fillBuf->audioData) + bytesFilled,
                            input + description.startOffset, packetSize);
                packetDescs[packetsFilled] = description;
                packetDescs[packetsFilled].startOffset = bytesFilled;
                bytesFilled += packetSize;
                packetsFilled += 1;
                framesFilled += description.variableFramesInPacket > 0 ? description.variableFramesInPacket
                                                                       : asbd.framesPerPacket;
                figures.largestPacket = std::max(figures.largestPacket, packetSize);
            }

            if (packetsFilled >= kAQMaxPacketDescs)
                enqueueBuffer();
        }
    } else if (inNumberBytes > 0) {
        // A run of bytes without packet boundaries: fill buffers to kAQDefaultBufSize.
        uint32_t offset = 0;
        uint32_t remaining = inNumberBytes;
        for (;;) {
            // Hand on the current buffer when the rest does not fit; an empty buffer is not
            // handed on (there is nothing in it to play).
            if (kAQDefaultBufSize - bytesFilled < remaining && bytesFilled > 0)
                enqueueBuffer();

            uint32_t copySize;
            {
                std::lock_guard<std::recursive_mutex> guard(lock_);
                if (isFinishing())
                    return;
                if (bytesFilled >= packetBufferSize)
                    return; // the buffer was not handed on: drop the rest rather than overrun it
                copySize = std::min(kAQDefaultBufSize - bytesFilled, remaining);
                copySize = std::min(copySize, packetBufferSize - bytesFilled);
                AudioQueueBuffer* fillBuf = audioQueueBuffer[fillBufferIndex];
                std::memcpy(static_cast<uint8_t*>(fillBuf->audioData) + bytesFilled, input + offset,
                            copySize);
                bytesFilled += copySize;
                packetsFilled = 0;
            }
            remaining -= copySize;
            offset += copySize;
            if (remaining == 0)
                return;
        }
    }
}

// ---- queue ----------------------------------------------------------------------------------

void StreamEngine::createQueue() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sampleRate = asbd.sampleRate;
    numberOfChannels_.store(asbd.channelsPerFrame);

    err.store(AudioQueue::newOutput(asbd, StreamerQueueBufferDoneProc, this, &audioQueue));
    if (err.load() != 0) {
        audioQueue.reset();
        failWithErrorCode(StreamerErrorQueueCreation);
        return;
    }

    err.store(audioQueue->addPropertyListener(kQueueIsRunning, StreamerQueueRunningProc, this));
    if (err.load() != 0) {
        failWithErrorCode(StreamerErrorAddListener);
        return;
    }

    // The parser's idea of the largest packet sets the buffer size, so that every packet fits.
    uint32_t size = 0;
    if (vbr) {
        uint32_t sizeOfUInt32 = sizeof(uint32_t);
        err.store(audioFileStream->getProperty(kParserPacketSizeUpperBound, &sizeOfUInt32, &size));
        if (err.load() != 0 || size == 0) {
            size = 0;
            sizeOfUInt32 = sizeof(uint32_t);
            err.store(audioFileStream->getProperty(kParserMaximumPacketSize, &sizeOfUInt32, &size));
            if (err.load() != 0 || size == 0)
                size = kAQDefaultBufSize;
        }
    } else {
        size = kAQDefaultBufSize;
    }
    packetBufferSize = size;
    figures.bufferCapacity = size;
    fillTargetFrames = asbd.sampleRate > 0 ? uint64_t(asbd.sampleRate * kAQFillTargetSeconds + 0.5) : 0;
    nextFillBoundary = fillTargetFrames;

    for (uint32_t i = 0; i < kNumAQBufs; ++i) {
        err.store(audioQueue->allocateBuffer(packetBufferSize, &audioQueueBuffer[i]));
        if (err.load() != 0) {
            failWithErrorCode(StreamerErrorBufferAllocation);
            return;
        }
    }

    // A magic cookie, when the format has one, is what the decoder needs to begin.
    uint32_t cookieSize = 0;
    bool writable = false;
    if (audioFileStream->getPropertyInfo(kParserMagicCookieData, &cookieSize, &writable) == 0 &&
        cookieSize > 0) {
        std::vector<uint8_t> cookie(cookieSize);
        if (audioFileStream->getProperty(kParserMagicCookieData, &cookieSize, cookie.data()) == 0)
            audioQueue->setProperty(kQueueMagicCookie, cookie.data(), cookieSize);
    }
}

void StreamEngine::enqueueBuffer() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (isFinishing() || !stream)
            return;

        {
            std::lock_guard<std::mutex> pool(queueBuffersMutex);
            inuse[fillBufferIndex] = true;
            buffersUsed.fetch_add(1);
        }

        AudioQueueBuffer* fillBuf = audioQueueBuffer[fillBufferIndex];
        fillBuf->audioDataByteSize = bytesFilled;
        if (packetsFilled > 0)
            err.store(audioQueue->enqueueBuffer(fillBuf, packetsFilled, packetDescs));
        else
            err.store(audioQueue->enqueueBuffer(fillBuf, 0, nullptr));
        if (err.load() != 0) {
            failWithErrorCode(StreamerErrorEnqueue);
            return;
        }

        framesEnqueued += framesFilled;
        framesFilled = 0;
        while (fillTargetFrames > 0 && nextFillBoundary <= framesEnqueued)
            nextFillBoundary += fillTargetFrames;
        const int32_t s = state_.load();
        if (s != StreamerStateBuffering && figures.heldSecondsAtStart < 0 && asbd.sampleRate > 0 &&
            (s == StreamerStateFlushingEnd ||
             ((s == StreamerStateWaitingForData) && buffersUsed.load() == kAQStartThreshold)))
            figures.heldSecondsAtStart = double(framesEnqueued) / asbd.sampleRate;
        if (s == StreamerStateFlushingEnd ||
            ((s == StreamerStateWaitingForData || s == StreamerStateBuffering) &&
             buffersUsed.load() == kAQStartThreshold)) {
            if (s == StreamerStateBuffering) {
                err.store(audioQueue->start());
                renewBackgroundTask();
                if (err.load() != 0) {
                    failWithErrorCode(StreamerErrorQueueStart);
                    return;
                }
                setState(StreamerStatePlaying);
            } else {
                setState(StreamerStateWaitingForQueueStart);
                err.store(audioQueue->start());
                renewBackgroundTask();
                if (err.load() != 0) {
                    failWithErrorCode(StreamerErrorQueueStart);
                    return;
                }
            }
        }

        if (++fillBufferIndex >= kNumAQBufs)
            fillBufferIndex = 0;
        bytesFilled = 0;
        packetsFilled = 0;
    }

    // Wait, without the engine's lock, until the next buffer to fill has been played.
    const uint32_t next = fillBufferIndex; // only this thread changes it
    std::unique_lock<std::mutex> pool(queueBuffersMutex);
    poolWakeIndex = static_cast<int32_t>(next);
    queueBufferReadyCondition.wait(pool, [&] { return !inuse[next]; });
    poolWakeIndex = -1;
}

void StreamEngine::waitWhileQueueIsFull() {
    std::unique_lock<std::mutex> pool(queueBuffersMutex);
    const auto relaxed = [&] {
        return buffersUsed.load() < kAQRelaxedLevel || state_.load() != StreamerStatePlaying;
    };
    if (relaxed())
        return;
    // A stop or a failure stops the queue, which hands every buffer back; a pause is noticed
    // within one run-loop slice, as it is while the thread waits for bytes.
    poolWakeLevel = kAQRelaxedLevel;
    queueBufferReadyCondition.wait_for(pool, std::chrono::milliseconds(250), relaxed);
    poolWakeLevel = 0;
}

void StreamEngine::handleBufferCompleteForQueue(AudioQueue* /*inAQ*/, AudioQueueBuffer* inBuffer) {
    uint32_t bufIndex = kNumAQBufs;
    {
        // audioQueueBuffer is filled once at queue creation, before any buffer is enqueued.
        for (uint32_t i = 0; i < kNumAQBufs; ++i) {
            if (inBuffer == audioQueueBuffer[i]) {
                bufIndex = i;
                break;
            }
        }
    }

    if (bufIndex == kNumAQBufs) {
        std::unique_lock<std::recursive_mutex> guard(lock_, std::defer_lock);
        if (lockFromQueueCallback(guard))
            failWithErrorCode(StreamerErrorBufferMismatch);
        std::lock_guard<std::mutex> pool(queueBuffersMutex);
        queueBufferReadyCondition.notify_all();
        return;
    }

    std::lock_guard<std::mutex> pool(queueBuffersMutex);
    inuse[bufIndex] = false;
    buffersUsed.fetch_sub(1);
    // Buffers come back in batches: wake the stream thread only once it can go on.
    if (poolWakeIndex == static_cast<int32_t>(bufIndex) || buffersUsed.load() < poolWakeLevel)
        queueBufferReadyCondition.notify_all();
}

bool StreamEngine::lockFromQueueCallback(std::unique_lock<std::recursive_mutex>& lock) const {
    while (!lock.try_lock()) {
        if (disposingQueue.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (disposingQueue.load()) {
        lock.unlock();
        return false;
    }
    return true;
}

void StreamEngine::handlePropertyChangeForQueue(AudioQueue* inAQ, uint32_t inID) {
    std::unique_lock<std::recursive_mutex> guard(lock_, std::defer_lock);
    if (!lockFromQueueCallback(guard))
        return;
    if (inID != kQueueIsRunning)
        return;
    const int32_t s = state_.load();
    if (s == StreamerStateWaitingForQueueStart) {
        setState(StreamerStatePlaying);
        renewBackgroundTask();
    } else if (s == StreamerStateStopping) {
        // The end of a short response starts the queue and asks it to play out at once, so the
        // report that it started can arrive here: only the queue's stop ends the stopping.
        uint32_t running = 0;
        uint32_t size = sizeof(running);
        if (inAQ->getProperty(kQueueIsRunning, &running, &size) == 0 && running != 0)
            return;
        setState(StreamerStateStopped);
    } else {
        platform::log("AudioQueue changed state in unexpected way.");
    }
}

StreamEngine::BufferFigures StreamEngine::bufferFigures() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return figures;
}

// ---- figures for the player -----------------------------------------------------------------

double StreamEngine::progress() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (sampleRate <= 0 || isFinishing())
        return lastProgress;
    const int32_t s = state_.load();
    if (s != StreamerStatePlaying && s != StreamerStateBuffering && s != StreamerStatePaused)
        return lastProgress;
    if (!audioQueue)
        return lastProgress;
    double sampleTime = 0;
    err.store(audioQueue->getCurrentTime(&sampleTime));
    if (err.load() == kStatusQueueStopped)
        return lastProgress;
    if (err.load() != 0) {
        failWithErrorCode(StreamerErrorCurrentTime);
        return lastProgress;
    }
    const double seconds = sampleTime / sampleRate;
    lastProgress = seconds < 0 ? 0 : seconds;
    return lastProgress;
}

// Metering is read on the main thread while the stream thread may dispose of the queue, so
// these take the engine's lock for the queue pointer (briefly; nothing waits inside).
bool StreamEngine::isMeteringEnabled() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!audioQueue)
        return false;
    uint32_t enabled = 0;
    uint32_t size = sizeof(enabled);
    if (audioQueue->getProperty(kQueueEnableLevelMetering, &enabled, &size) != 0)
        return false;
    return enabled == 1;
}

void StreamEngine::setMeteringEnabled(bool enable) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (enable == isMeteringEnabled() || !audioQueue)
        return;
    const uint32_t value = enable ? 1 : 0;
    audioQueue->setProperty(kQueueEnableLevelMetering, &value, sizeof(value));
}

float StreamEngine::averagePowerForChannel(uint32_t channelNumber) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const uint32_t channels = numberOfChannels_.load();
    if (!isMeteringEnabled() || channelNumber >= channels)
        return 0;
    std::vector<LevelMeterState> levels(channels);
    uint32_t size = static_cast<uint32_t>(levels.size() * sizeof(LevelMeterState));
    if (audioQueue->getProperty(kQueueCurrentLevelMeter, levels.data(), &size) != 0)
        return 0;
    return levels[channelNumber].averagePower;
}
