#include "platform/audio/OutputQueue.h"

#include "platform/audio/AudioSession.h"
#include "platform/audio/OutputVolume.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {
namespace {

// PCM goes to the sink in pieces of this many milliseconds: pause and stop act within one.
constexpr int kChunkMilliseconds = 20;
// The level meters describe about this much of the most recently played audio.
constexpr double kMeterWindowSeconds = 0.075;
// While buffers wait for the sound server to play what it holds, look again this often.
constexpr auto kLatencyPoll = std::chrono::milliseconds(10);
// How long stop(true) and dispose() wait for the output thread. It answers within one chunk,
// unless a sound server that hangs holds it inside a write; the caller (with the engine's lock)
// is not held longer than this.
constexpr auto kOutputThreadPatience = std::chrono::seconds(2);

// What newOutput hands out. The queue itself is shared with its output thread, so that a thread
// held by a hung sound server can be left behind by dispose() without anything it uses going
// away; it ends, and lets go of the queue, when the server answers or its connection closes.
class QueueHandle final : public AudioQueue {
public:
    explicit QueueHandle(std::shared_ptr<OutputQueue> queue) : queue_(std::move(queue)) {}
    ~QueueHandle() override { queue_->dispose(true); }

    Status addPropertyListener(uint32_t propertyID, PropertyListener listener, void* clientData) override {
        return queue_->addPropertyListener(propertyID, listener, clientData);
    }
    Status allocateBuffer(uint32_t byteCapacity, AudioQueueBuffer** outBuffer) override {
        return queue_->allocateBuffer(byteCapacity, outBuffer);
    }
    Status enqueueBuffer(AudioQueueBuffer* buffer, uint32_t numPacketDescs,
                         const PacketDescription* packetDescs) override {
        return queue_->enqueueBuffer(buffer, numPacketDescs, packetDescs);
    }
    Status start() override { return queue_->start(); }
    Status pause() override { return queue_->pause(); }
    Status stop(bool immediate) override { return queue_->stop(immediate); }
    Status flush() override { return queue_->flush(); }
    Status dispose(bool immediate) override { return queue_->dispose(immediate); }
    Status getCurrentTime(double* outSampleTime) override { return queue_->getCurrentTime(outSampleTime); }
    Status getProperty(uint32_t propertyID, void* outData, uint32_t* ioDataSize) override {
        return queue_->getProperty(propertyID, outData, ioDataSize);
    }
    Status setProperty(uint32_t propertyID, const void* data, uint32_t dataSize) override {
        return queue_->setProperty(propertyID, data, dataSize);
    }

private:
    std::shared_ptr<OutputQueue> queue_;
};

} // namespace

Status AudioQueue::newOutput(const StreamFormat& format, OutputCallback callback, void* clientData,
                             std::unique_ptr<AudioQueue>* outQueue) {
    if (!callback || !outQueue) {
        return kStatusInvalidParameter;
    }
    std::string error;
    auto decoder = PacketDecoder::create(format.formatID, {}, &error);
    if (!decoder) {
        platform::log("Audio queue: format not supported: %s", error.c_str());
        return kStatusUnsupportedDataFormat;
    }
    auto queue =
        std::make_shared<OutputQueue>(format, callback, clientData, chooseSink(), std::move(decoder));
    auto handle = std::make_unique<QueueHandle>(queue);
    queue->launch(queue, handle.get());
    *outQueue = std::move(handle);
    return kNoErr;
}

OutputQueue::OutputQueue(const StreamFormat& format, OutputCallback callback, void* clientData,
                         SinkChoice sink, std::unique_ptr<PacketDecoder> decoder)
    : format_(format), callback_(callback), clientData_(clientData), sinkChoice_(std::move(sink)),
      decoder_(std::move(decoder)) {}

OutputQueue::~OutputQueue() {
    dispose(true);
}

void OutputQueue::launch(const std::shared_ptr<OutputQueue>& self, AudioQueue* face) {
    face_ = face;
    outputThread_ = std::thread([self] {
        self->outputLoop();
        std::lock_guard lock(self->mutex_);
        self->outputDone_ = true;
        self->stopDone_.notify_all();
    });
    callbackThread_ = std::thread([this] { callbackLoop(); });
    std::lock_guard lock(mutex_);
    callbackThreadId_ = callbackThread_.get_id();
}

// ---- client calls ----

Status OutputQueue::addPropertyListener(uint32_t propertyID, PropertyListener listener, void* clientData) {
    if (!listener) {
        return kStatusInvalidParameter;
    }
    if (propertyID != kQueueIsRunning) {
        return kStatusUnsupportedProperty;
    }
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    listeners_.push_back({propertyID, listener, clientData});
    return kNoErr;
}

Status OutputQueue::allocateBuffer(uint32_t byteCapacity, AudioQueueBuffer** outBuffer) {
    if (!outBuffer || byteCapacity == 0) {
        return kStatusInvalidParameter;
    }
    auto record = std::make_unique<BufferRecord>();
    record->storage = std::make_unique<uint8_t[]>(byteCapacity);
    record->buffer.audioData = record->storage.get();
    record->buffer.audioDataBytesCapacity = byteCapacity;
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    *outBuffer = &record->buffer;
    buffers_.push_back(std::move(record));
    return kNoErr;
}

Status OutputQueue::enqueueBuffer(AudioQueueBuffer* buffer, uint32_t numPacketDescs,
                                  const PacketDescription* packetDescs) {
    if (!buffer || (numPacketDescs > 0 && !packetDescs)) {
        return kStatusInvalidParameter;
    }
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    auto it = std::find_if(buffers_.begin(), buffers_.end(), [&](auto& r) { return &r->buffer == buffer; });
    if (it == buffers_.end() || (*it)->queued) {
        return kStatusInvalidBuffer;
    }
    if (buffer->audioDataByteSize > buffer->audioDataBytesCapacity) {
        return kStatusInvalidParameter;
    }
    Work work;
    work.record = it->get();
    work.descs.assign(packetDescs, packetDescs + numPacketDescs);
    (*it)->queued = true;
    queued_.push_back(std::move(work));
    outputWake_.notify_all();
    return kNoErr;
}

Status OutputQueue::start() {
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    if (AudioSession::outputRefused()) {
        return kStatusOutputRefused;
    }
    if (sinkFailed_) {
        return kStatusSinkFailed;
    }
    paused_ = false;
    if (!running_) {
        playedFrames_ = 0;
        // Running from now on: the output thread takes the queued buffers at once.
        setRunningLocked(true);
    }
    outputWake_.notify_all();
    return kNoErr;
}

Status OutputQueue::pause() {
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    if (running_) {
        paused_ = true;
    }
    return kNoErr;
}

Status OutputQueue::stop(bool immediate) {
    std::unique_lock lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    if (!immediate && running_) {
        // Play out what is queued, including anything the framer still holds, then stop.
        stopPlayOut_ = true;
        queued_.push_back(Work{});
        outputWake_.notify_all();
        return kNoErr;
    }
    // The output thread hands back what it holds (it runs no client code, so this wait is short,
    // unless a hung sound server holds it).
    const uint64_t request = ++stopRequests_;
    outputWake_.notify_all();
    if (!stopDone_.wait_for(lock, kOutputThreadPatience,
                            [&] { return stopsDone_ >= request || disposed_ || outputDone_; })) {
        // Stop without it: hand back what it does not hold now; it finishes its part of the stop
        // (and hands back the buffer it holds, if any) when the server lets it go.
        platform::log("Audio queue: the sound output does not answer; stopping without it");
        for (const Mark& mark : marks_) {
            postBufferLocked(mark.record);
        }
        marks_.clear();
        for (Work& work : queued_) {
            if (work.record) {
                postBufferLocked(work.record);
            }
        }
        queued_.clear();
        paused_ = false;
        stopPlayOut_ = false;
        setRunningLocked(false);
    }
    return kNoErr;
}

Status OutputQueue::flush() {
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    queued_.push_back(Work{});
    outputWake_.notify_all();
    return kNoErr;
}

Status OutputQueue::dispose(bool /*immediate*/) {
    {
        std::lock_guard lock(mutex_);
        if (disposed_) {
            return kNoErr;
        }
        if (std::this_thread::get_id() == callbackThreadId_) {
            // The callback thread cannot wait for itself to finish.
            platform::log("Audio queue: dispose called from the queue's own callback");
            return kStatusInvalidParameter;
        }
        disposed_ = true;
        outputWake_.notify_all();
        stopDone_.notify_all();
    }
    bool abandoned = false;
    if (outputThread_.joinable()) {
        std::unique_lock lock(mutex_);
        if (stopDone_.wait_for(lock, kOutputThreadPatience, [&] { return outputDone_; })) {
            lock.unlock();
            outputThread_.join();
        } else {
            // A hung sound server holds the thread in a write. It shares this queue, so it can
            // be left to end by itself; the sink goes with the queue's last owner.
            platform::log("Audio queue: the sound output does not answer; leaving it behind");
            outputThread_.detach();
            abandoned = true;
        }
    }
    {
        std::lock_guard lock(mutex_);
        endCallbacks_ = true;
        eventWake_.notify_all();
    }
    if (callbackThread_.joinable()) {
        callbackThread_.join();
    }
    if (abandoned) {
        return kNoErr; // the output thread still uses the sink, the buffers and the rest
    }
    if (sink_) {
        sink_->close();
        sink_.reset();
    }
    std::lock_guard lock(mutex_);
    events_.clear();
    queued_.clear();
    marks_.clear();
    buffers_.clear();
    return kNoErr;
}

Status OutputQueue::getCurrentTime(double* outSampleTime) {
    if (!outSampleTime) {
        return kStatusInvalidParameter;
    }
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    if (!running_) {
        return kStatusQueueStopped;
    }
    // Counted at the format's rate, whatever rate the decoder and the sink run at.
    *outSampleTime = sinkRate_ > 0 ? double(playedFrames_) * format_.sampleRate / double(sinkRate_) : 0.0;
    return kNoErr;
}

Status OutputQueue::getProperty(uint32_t propertyID, void* outData, uint32_t* ioDataSize) {
    if (!outData || !ioDataSize) {
        return kStatusInvalidParameter;
    }
    std::lock_guard lock(mutex_);
    switch (propertyID) {
    case kQueueIsRunning:
    case kQueueEnableLevelMetering: {
        if (*ioDataSize < 4) {
            return kStatusBadPropertySize;
        }
        const uint32_t value = propertyID == kQueueIsRunning ? running_ : meteringEnabled_;
        std::memcpy(outData, &value, 4);
        *ioDataSize = 4;
        return kNoErr;
    }
    case kQueueCurrentLevelMeter: {
        // One entry per channel of the queue's format, as many as there is room for.
        const uint32_t channels = std::max<uint32_t>(format_.channelsPerFrame, 1);
        const uint32_t count = std::min<uint32_t>(channels, *ioDataSize / sizeof(LevelMeterState));
        if (count == 0) {
            return kStatusBadPropertySize;
        }
        auto* out = static_cast<LevelMeterState*>(outData);
        for (uint32_t i = 0; i < count; ++i) {
            out[i] = meteringEnabled_ && !meters_.empty() ? meters_[std::min<size_t>(i, meters_.size() - 1)]
                                                          : LevelMeterState{};
        }
        *ioDataSize = count * uint32_t(sizeof(LevelMeterState));
        return kNoErr;
    }
    case kQueueMagicCookie:
        if (*ioDataSize < cookie_.size()) {
            return kStatusBadPropertySize;
        }
        std::memcpy(outData, cookie_.data(), cookie_.size());
        *ioDataSize = uint32_t(cookie_.size());
        return kNoErr;
    default:
        return kStatusUnsupportedProperty;
    }
}

Status OutputQueue::setProperty(uint32_t propertyID, const void* data, uint32_t dataSize) {
    if (!data && dataSize > 0) {
        return kStatusInvalidParameter;
    }
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    switch (propertyID) {
    case kQueueEnableLevelMetering: {
        if (dataSize != 4) {
            return kStatusBadPropertySize;
        }
        uint32_t value = 0;
        std::memcpy(&value, data, 4);
        meteringEnabled_ = value != 0;
        if (!meteringEnabled_) {
            meters_.clear();
        }
        return kNoErr;
    }
    case kQueueMagicCookie: {
        // MPEG audio and ADTS need none; other framings get it as decoder set-up data, as long
        // as nothing has been decoded yet.
        auto bytes = static_cast<const uint8_t*>(data);
        cookie_.assign(bytes, bytes + dataSize);
        cookieChanged_ = true;
        return kNoErr;
    }
    case kQueueIsRunning:
    case kQueueCurrentLevelMeter:
        return kStatusInvalidParameter; // read-only
    default:
        return kStatusUnsupportedProperty;
    }
}

// ---- output thread ----

void OutputQueue::setRunningLocked(bool running) {
    if (running_ == running) {
        return;
    }
    running_ = running;
    events_.push_back(Event{nullptr, kQueueIsRunning});
    eventWake_.notify_all();
}

void OutputQueue::postBufferLocked(BufferRecord* record) {
    record->queued = false;
    events_.push_back(Event{&record->buffer, 0});
    eventWake_.notify_all();
}

void OutputQueue::stopNowLocked() {
    // Handed back in the order they were queued: first what the output thread holds, then the rest.
    for (const Mark& mark : marks_) {
        postBufferLocked(mark.record);
    }
    marks_.clear();
    for (Work& work : queued_) {
        if (work.record) {
            postBufferLocked(work.record);
        }
    }
    queued_.clear();
    pcm_.clear();
    pcmOffset_ = 0;
    decodedFrames_ = 0;
    writtenFrames_ = 0;
    latencyAtWrite_ = 0;
    decoder_->reset();
    if (sink_) {
        sink_->discard();
    }
    clockStale_ = true;
    levelWindow_.clear();
    levelWindowFrames_ = 0;
    meters_.clear();
    paused_ = false;
    stopPlayOut_ = false;
    setRunningLocked(false);
}

void OutputQueue::returnPlayedLocked() {
    // The sink said how much it still held when last written to; that drains in real time.
    uint64_t unheard = 0;
    if (latencyAtWrite_ > 0 && sinkRate_ > 0) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - lastWrite_).count();
        const double drained = elapsed * sinkRate_;
        unheard = drained >= double(latencyAtWrite_) ? 0 : latencyAtWrite_ - uint64_t(drained);
    }
    const uint64_t heard = writtenFrames_ > unheard ? writtenFrames_ - unheard : 0;
    playedFrames_ = std::max(playedFrames_, heard);
    while (!marks_.empty() && marks_.front().endFrame <= heard) {
        postBufferLocked(marks_.front().record);
        marks_.pop_front();
    }
}

void OutputQueue::outputLoop() {
    platform::setCurrentThreadName("AudioQueue output");
    const auto pcmFramesLeft = [this] {
        const int channels = std::max(decoder_->outputChannels(), 1);
        return (pcm_.size() - pcmOffset_) / size_t(channels);
    };
    for (;;) {
        Work work;
        bool haveWork = false;
        bool playedOut = false;
        bool metering = false;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (disposed_) {
                    return;
                }
                if (stopsDone_ != stopRequests_) {
                    stopNowLocked();
                    stopsDone_ = stopRequests_;
                    stopDone_.notify_all();
                    continue;
                }
                if (!running_ || paused_) {
                    clockStale_ = true;
                    outputWake_.wait(lock);
                    continue;
                }
                returnPlayedLocked();
                const size_t chunk =
                    size_t(std::max(decoder_->outputRate(), 8000)) * kChunkMilliseconds / 1000;
                if (pcmFramesLeft() < chunk && !queued_.empty()) {
                    work = std::move(queued_.front());
                    queued_.pop_front();
                    haveWork = true;
                    break;
                }
                if (pcmFramesLeft() > 0) {
                    metering = meteringEnabled_;
                    break;
                }
                if (!marks_.empty()) {
                    outputWake_.wait_for(lock, kLatencyPoll); // the server still plays them
                    continue;
                }
                if (stopPlayOut_) {
                    playedOut = true;
                    break;
                }
                clockStale_ = true; // ran dry
                outputWake_.wait(lock);
            }
        }
        if (playedOut) {
            if (sink_) {
                sink_->drain();
            }
            std::lock_guard lock(mutex_);
            if (stopPlayOut_ && queued_.empty() && stopsDone_ == stopRequests_) {
                stopNowLocked(); // nothing is left to hand back; this resets the counters
            }
            continue;
        }
        if (haveWork) {
            decodeWork(work);
            continue;
        }
        writeChunk(metering);
    }
}

void OutputQueue::decodeWork(Work& work) {
    {
        std::lock_guard lock(mutex_);
        if (cookieChanged_ && !decodedAnything_) {
            std::string error;
            if (auto fresh = PacketDecoder::create(format_.formatID, cookie_, &error)) {
                decoder_ = std::move(fresh);
            }
        }
        cookieChanged_ = false;
    }
    const size_t before = pcm_.size();
    if (!work.record) {
        decoder_->drain(&pcm_);
    } else {
        const AudioQueueBuffer& b = work.record->buffer;
        auto data = static_cast<const uint8_t*>(b.audioData);
        if (work.descs.empty()) {
            decoder_->decodeBytes(data, b.audioDataByteSize, &pcm_);
        } else {
            decoder_->decodePackets(data, b.audioDataByteSize, work.descs.data(), uint32_t(work.descs.size()),
                                    &pcm_);
        }
        decodedAnything_ = true;
    }
    const int channels = std::max(decoder_->outputChannels(), 1);
    decodedFrames_ += (pcm_.size() - before) / size_t(channels);
    const bool sinkOK = pcm_.size() == before || ensureSink();
    std::lock_guard lock(mutex_);
    if (work.record) {
        marks_.push_back({work.record, decodedFrames_});
    }
    if (!sinkOK) {
        sinkFailed_ = true;
        stopNowLocked();
    }
}

bool OutputQueue::ensureSink() {
    if (sink_) {
        return true;
    }
    std::unique_ptr<AudioSink> sink;
    const Status status = openSink(sinkChoice_, decoder_->outputRate(), decoder_->outputChannels(), &sink);
    if (status != kNoErr) {
        platform::log("Audio queue: cannot open the audio output (%s)", sinkChoice_.description.c_str());
        return false;
    }
    sink_ = std::move(sink);
    std::lock_guard lock(mutex_);
    sinkRate_ = decoder_->outputRate();
    return true;
}

void OutputQueue::writeChunk(bool metering) {
    const int channels = std::max(decoder_->outputChannels(), 1);
    const size_t chunk = size_t(std::max(decoder_->outputRate(), 8000)) * kChunkMilliseconds / 1000;
    const size_t frames = std::min(chunk, (pcm_.size() - pcmOffset_) / size_t(channels));
    if (clockStale_) {
        sink_->restartClock();
        clockStale_ = false;
    }
    int16_t* samples = pcm_.data() + pcmOffset_;
    updateMeters(samples, frames, metering);
    const double volume = outputVolume();
    if (volume < 1.0) {
        for (size_t i = 0; i < frames * size_t(channels); ++i)
            samples[i] = int16_t(std::lround(samples[i] * volume));
    }
    const Status status = sink_->write(samples, frames);
    pcmOffset_ += frames * size_t(channels);
    if (pcmOffset_ >= pcm_.size()) {
        pcm_.clear();
        pcmOffset_ = 0;
    } else if (pcmOffset_ > pcm_.size() / 2 && pcmOffset_ > 65536) {
        pcm_.erase(pcm_.begin(), pcm_.begin() + std::ptrdiff_t(pcmOffset_));
        pcmOffset_ = 0;
    }
    const uint64_t latency = sink_->latencyFrames();
    std::lock_guard lock(mutex_);
    writtenFrames_ += frames;
    latencyAtWrite_ = latency;
    lastWrite_ = std::chrono::steady_clock::now();
    if (status != kNoErr) {
        sinkFailed_ = true;
        stopNowLocked();
    }
}

void OutputQueue::updateMeters(const int16_t* samples, size_t frames, bool metering) {
    if (!metering) {
        levelWindow_.clear();
        levelWindowFrames_ = 0;
        return;
    }
    const int channels = std::max(decoder_->outputChannels(), 1);
    ChunkLevel level{frames, std::vector<double>(size_t(channels), 0.0),
                     std::vector<int>(size_t(channels), 0)};
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const int v = samples[f * size_t(channels) + size_t(c)];
            level.sumSquares[size_t(c)] += double(v) * double(v);
            level.peak[size_t(c)] = std::max(level.peak[size_t(c)], v < 0 ? -v : v);
        }
    }
    levelWindow_.push_back(std::move(level));
    levelWindowFrames_ += frames;
    const size_t keep = size_t(kMeterWindowSeconds * std::max(decoder_->outputRate(), 8000));
    while (levelWindow_.size() > 1 && levelWindowFrames_ - levelWindow_.front().frames >= keep) {
        levelWindowFrames_ -= levelWindow_.front().frames;
        levelWindow_.pop_front();
    }
    // Linear levels: the root mean square and the peak of the window, full scale = 1.
    std::vector<LevelMeterState> meters(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        double sum = 0;
        int peak = 0;
        for (const ChunkLevel& l : levelWindow_) {
            sum += l.sumSquares[size_t(c)];
            peak = std::max(peak, l.peak[size_t(c)]);
        }
        const double frameCount = double(std::max<size_t>(levelWindowFrames_, 1));
        meters[size_t(c)].averagePower = float(std::min(1.0, std::sqrt(sum / frameCount) / 32768.0));
        meters[size_t(c)].peakPower = float(std::min(1.0, peak / 32768.0));
    }
    std::lock_guard lock(mutex_);
    if (meteringEnabled_) {
        meters_ = std::move(meters);
    }
}

// ---- callback thread ----

void OutputQueue::callbackLoop() {
    platform::setCurrentThreadName("AudioQueue callbacks");
    std::unique_lock lock(mutex_);
    for (;;) {
        eventWake_.wait(lock, [this] { return endCallbacks_ || !events_.empty(); });
        if (endCallbacks_) {
            return; // disposed: nothing runs again
        }
        const Event event = events_.front();
        events_.pop_front();
        std::vector<Listener> listeners;
        if (!event.buffer) {
            for (const Listener& l : listeners_) {
                if (l.propertyID == event.propertyID) {
                    listeners.push_back(l);
                }
            }
        }
        lock.unlock();
        if (event.buffer) {
            callback_(clientData_, face_, event.buffer);
        } else {
            for (const Listener& l : listeners) {
                l.listener(l.clientData, face_, event.propertyID);
            }
        }
        lock.lock();
    }
}

} // namespace platform::audio
