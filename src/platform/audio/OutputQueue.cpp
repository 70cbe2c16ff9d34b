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

// The level meters describe about this much of the most recently heard audio, measured in
// pieces of kLevelBlockSeconds as the PCM is written.
constexpr double kMeterWindowSeconds = 0.075;
constexpr double kLevelBlockSeconds = 0.01;
// How long stop(true) and dispose() wait for the output thread. It answers at once, unless a
// sound server that hangs holds it while the sink is being set up; the caller (with the engine's
// lock) is not held longer than this.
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
    if (outputStarving_) {
        outputWake_.notify_all(); // otherwise it takes the buffer when the sink next asks for audio
    }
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
    if (running_ && !paused_) {
        paused_ = true;
        outputWake_.notify_all(); // the sink holds playback at once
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
        eventWake_.notify_all();
    }
    return kNoErr;
}

Status OutputQueue::flush() {
    std::lock_guard lock(mutex_);
    if (disposed_) {
        return kStatusQueueDisposed;
    }
    queued_.push_back(Work{});
    if (outputStarving_) {
        outputWake_.notify_all();
    }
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
        callbacksEnded_.store(true);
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
    playedFrames_ = std::max(playedFrames_, heardNowLocked(Clock::now()));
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
        // Linear levels of what has been heard lately: the root mean square and the peak of the
        // window, full scale = 1.
        const uint64_t heard = heardNowLocked(Clock::now());
        const uint64_t window = uint64_t(kMeterWindowSeconds * std::max(sinkRate_, 8000));
        const uint64_t from = heard > window ? heard - window : 0;
        auto* out = static_cast<LevelMeterState*>(outData);
        for (uint32_t i = 0; i < count; ++i) {
            double sum = 0;
            int peak = 0;
            uint64_t frames = 0;
            for (const LevelBlock& b : levels_) {
                if (!meteringEnabled_ || b.sumSquares.empty() || b.endFrame <= from ||
                    b.endFrame - b.frames >= std::max<uint64_t>(heard, 1)) {
                    continue;
                }
                const size_t c = std::min<size_t>(i, b.sumSquares.size() - 1);
                sum += b.sumSquares[c];
                peak = std::max(peak, b.peak[c]);
                frames += b.frames;
            }
            out[i].averagePower =
                frames > 0 ? float(std::min(1.0, std::sqrt(sum / double(frames)) / 32768.0)) : 0.0f;
            out[i].peakPower = frames > 0 ? float(std::min(1.0, peak / 32768.0)) : 0.0f;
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
            levels_.clear();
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
    // The output thread wakes the callback thread once per batch, after letting go of mutex_.
    record->queued = false;
    events_.push_back(Event{&record->buffer, 0});
}

void OutputQueue::wakeFromSink() {
    wakeRequested_.store(true);
    std::lock_guard lock(mutex_);
    outputWake_.notify_all();
}

size_t OutputQueue::pcmFramesLeft() const {
    const int channels = std::max(decoder_->outputChannels(), 1);
    return (pcm_.size() - pcmOffset_) / size_t(channels);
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
    heardNote_ = 0;
    heardAdvancing_ = false;
    decoder_->reset();
    levels_.clear();
    paused_ = false;
    stopPlayOut_ = false;
    setRunningLocked(false);
}

OutputQueue::Clock::time_point OutputQueue::afterHeard(Clock::time_point now, uint64_t frame,
                                                       uint64_t heard) const {
    const double left = double(frame - std::min(frame, heard)) / double(std::max(sinkRate_, 1));
    // Never sooner than a few milliseconds: a sink whose count stands still is not asked in a loop.
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(left, 0.0) + 0.005));
}

uint64_t OutputQueue::heardNowLocked(Clock::time_point now) const {
    // Until the output thread has paused the sink, it plays on.
    if (!heardAdvancing_ || sinkRate_ <= 0 || now <= heardNoteTime_) {
        return heardNote_;
    }
    const double since = std::chrono::duration<double>(now - heardNoteTime_).count() * sinkRate_;
    return std::min<uint64_t>(writtenFrames_, heardNote_ + uint64_t(since));
}

void OutputQueue::returnPlayedLocked(uint64_t heard) {
    while (!marks_.empty() && marks_.front().endFrame <= heard) {
        postBufferLocked(marks_.front().record);
        marks_.pop_front();
    }
    // Levels older than the meters' window are of no more use.
    const uint64_t window = uint64_t(kMeterWindowSeconds * std::max(sinkRate_, 8000));
    while (!levels_.empty() && levels_.front().endFrame + window < heard) {
        levels_.pop_front();
    }
}

void OutputQueue::outputLoop() {
    platform::setCurrentThreadName("AudioQueue output");
    for (;;) {
        wakeRequested_.store(false);
        // Ask the sink first, without mutex_ (see the header).
        uint64_t played = 0;
        uint64_t writable = 0;
        uint64_t request = 1;
        Clock::time_point sinkWake = Clock::time_point::max();
        bool failed = false;
        bool drained = false;
        if (sink_) {
            const SinkStatus status = sink_->status();
            played = status.playedFrames;
            writable = status.writableFrames;
            request = std::max<uint64_t>(status.requestFrames, 1);
            sinkWake = status.nextWake;
            failed = status.failed;
            drained = drainStarted_ && status.drained;
        }
        enum class Step { StopNow, Hold, Go, Decode, Write, Drain, PlayedOut };
        Step step = Step::Decode;
        Work work;
        size_t frames = 0;
        bool metering = false;
        bool posted = false;
        {
            std::unique_lock lock(mutex_);
            if (disposed_) {
                return;
            }
            const size_t eventsBefore = events_.size();
            const auto now = Clock::now();
            const bool hold = !running_ || paused_;
            const uint64_t heard = std::min(played > stopBase_ ? played - stopBase_ : 0, writtenFrames_);
            if (sink_) {
                heardNote_ = heard;
                heardNoteTime_ = now;
                heardAdvancing_ = !hold && !sinkPaused_ && heard < writtenFrames_;
            }
            Clock::time_point wakeAt = Clock::time_point::max();
            bool wait = false;
            bool starving = false; // waits for buffers: enqueueing wakes it
            if (stopsDone_ != stopRequests_ || (failed && !sinkFailed_)) {
                step = Step::StopNow;
            } else if (sink_ && hold != sinkPaused_) {
                step = hold ? Step::Hold : Step::Go;
            } else if (hold) {
                wait = true;
            } else {
                returnPlayedLocked(heard);
                const size_t pcm = pcmFramesLeft();
                if (!sink_) {
                    step = Step::Decode; // the first PCM tells the sink's rate and channels
                    wait = starving = queued_.empty();
                } else if (writable > 0 && pcm < writable && !queued_.empty()) {
                    step = Step::Decode;
                } else if (pcm > 0 && writable >= std::min<uint64_t>(pcm, request - request / 8)) {
                    // A whole step (or all that is left) at once, not a trickle of small pieces.
                    step = Step::Write;
                    frames = size_t(std::min<uint64_t>(writable, pcm));
                    metering = meteringEnabled_;
                } else if (stopPlayOut_ && queued_.empty() && pcm == 0) {
                    if (!drainStarted_) {
                        step = Step::Drain;
                    } else if (drained) {
                        step = Step::PlayedOut;
                    } else {
                        // A sound server says when it has played out; a paced sink's clock is exact.
                        wait = true;
                        if (sinkWake != Clock::time_point::max()) {
                            wakeAt = afterHeard(now, writtenFrames_, heard);
                        }
                    }
                } else {
                    wait = true;
                    // Buffers are taken as they come only when the sink wants a step and there is
                    // nothing to give it; otherwise at its next request.
                    starving = pcm == 0 && queued_.empty() && writable >= request - request / 8;
                    if (pcm > 0 || !queued_.empty()) {
                        wakeAt = sinkWake; // when the sink asks for audio again
                    } else if (!marks_.empty()) {
                        // Nothing left to write: wake once everything written has been heard, to
                        // hand the buffers back (the client then sees that the queue ran dry).
                        wakeAt = afterHeard(now, marks_.back().endFrame, heard);
                    }
                }
            }
            posted = events_.size() != eventsBefore;
            if (wait) {
                if (posted) {
                    eventWake_.notify_all();
                    posted = false;
                }
                if (!wakeRequested_.load()) {
                    outputStarving_ = starving;
                    if (wakeAt == Clock::time_point::max()) {
                        outputWake_.wait(lock);
                    } else {
                        outputWake_.wait_until(lock, wakeAt);
                    }
                    outputStarving_ = false;
                }
                continue;
            }
            if (step == Step::Decode) {
                work = std::move(queued_.front());
                queued_.pop_front();
            }
        }
        if (posted) {
            eventWake_.notify_all();
        }
        switch (step) {
        case Step::StopNow: {
            emptySink();
            std::lock_guard lock(mutex_);
            if (failed) {
                sinkFailed_ = true;
            }
            stopNowLocked();
            stopsDone_ = stopRequests_;
            stopDone_.notify_all();
            eventWake_.notify_all();
            break;
        }
        case Step::Hold:
        case Step::Go:
            sink_->setPaused(step == Step::Hold);
            sinkPaused_ = step == Step::Hold;
            break;
        case Step::Decode:
            decodeWork(work);
            break;
        case Step::Write:
            if (writePcm(frames, metering) != kNoErr) {
                emptySink();
                std::lock_guard lock(mutex_);
                sinkFailed_ = true;
                stopNowLocked();
                eventWake_.notify_all();
            }
            break;
        case Step::Drain:
            if (sink_) {
                sink_->startDrain();
            }
            drainStarted_ = true;
            break;
        case Step::PlayedOut: {
            emptySink();
            std::lock_guard lock(mutex_);
            if (stopPlayOut_ && queued_.empty() && stopsDone_ == stopRequests_) {
                stopNowLocked(); // nothing is left to hand back; this resets the counters
                eventWake_.notify_all();
            }
            break;
        }
        }
    }
}

void OutputQueue::emptySink() {
    drainStarted_ = false;
    if (sink_) {
        sink_->discard();
        // Counts start again from what the sink has played, now that it holds nothing.
        stopBase_ = sink_->playedFrames();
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
        eventWake_.notify_all();
    }
}

bool OutputQueue::ensureSink() {
    if (sink_) {
        return true;
    }
    std::unique_ptr<AudioSink> sink;
    const Status status = openSink(sinkChoice_, decoder_->outputRate(), decoder_->outputChannels(),
                                   [this] { wakeFromSink(); }, &sink);
    if (status != kNoErr) {
        platform::log("Audio queue: cannot open the audio output (%s)", sinkChoice_.description.c_str());
        return false;
    }
    sink_ = std::move(sink);
    stopBase_ = 0;
    sinkPaused_ = false;
    std::lock_guard lock(mutex_);
    sinkRate_ = decoder_->outputRate();
    return true;
}

Status OutputQueue::writePcm(size_t frames, bool metering) {
    const int channels = std::max(decoder_->outputChannels(), 1);
    int16_t* samples = pcm_.data() + pcmOffset_;
    std::vector<LevelBlock> blocks;
    if (metering) {
        measureLevels(samples, frames, &blocks);
    }
    const double volume = outputVolume();
    if (volume < 1.0) {
        // In fixed point (gain of 1/32768 steps, rounded to the nearest sample value): no
        // floating-point rounding call per sample.
        const int32_t gain = int32_t(std::lround(volume * 32768.0));
        for (size_t i = 0; i < frames * size_t(channels); ++i)
            samples[i] = int16_t((int32_t(samples[i]) * gain + 16384) >> 15);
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
    std::lock_guard lock(mutex_);
    for (LevelBlock& block : blocks) {
        block.endFrame += writtenFrames_;
        if (meteringEnabled_) {
            levels_.push_back(std::move(block));
        }
    }
    writtenFrames_ += frames;
    return status;
}

void OutputQueue::measureLevels(const int16_t* samples, size_t frames, std::vector<LevelBlock>* out) const {
    const size_t channels = size_t(std::max(decoder_->outputChannels(), 1));
    const size_t blockFrames = std::max<size_t>(1, size_t(kLevelBlockSeconds * std::max(decoder_->outputRate(), 8000)));
    for (size_t start = 0; start < frames; start += blockFrames) {
        const size_t n = std::min(blockFrames, frames - start);
        LevelBlock block{start + n, n, std::vector<double>(channels, 0.0), std::vector<int>(channels, 0)};
        const int16_t* p = samples + start * channels;
        for (size_t f = 0; f < n; ++f) {
            for (size_t c = 0; c < channels; ++c) {
                const int v = p[f * channels + c];
                block.sumSquares[c] += double(v) * double(v);
                block.peak[c] = std::max(block.peak[c], v < 0 ? -v : v);
            }
        }
        out->push_back(std::move(block));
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
        // The whole batch at once, so that the output thread and this one do not take turns at
        // mutex_ for every buffer.
        std::deque<Event> batch;
        batch.swap(events_);
        const std::vector<Listener> listeners = listeners_;
        lock.unlock();
        for (const Event& event : batch) {
            if (callbacksEnded_.load()) {
                break;
            }
            if (event.buffer) {
                callback_(clientData_, face_, event.buffer);
            } else {
                for (const Listener& l : listeners) {
                    if (l.propertyID == event.propertyID) {
                        l.listener(l.clientData, face_, event.propertyID);
                    }
                }
            }
        }
        lock.lock();
    }
}

} // namespace platform::audio
