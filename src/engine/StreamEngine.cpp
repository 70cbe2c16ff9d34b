// StreamEngine: states, errors, notifications, controls and the stream thread.
//
// Data path, with the thread that runs each step:
//
//   HTTP bytes        libcurl, driven from the stream thread's run loop (0.25 s slices)
//       |             handleReadFromStream: up to 2048 bytes per event        [stream thread]
//       v
//   ICY split         ICY head (form B) / header fields (form A), metadata
//       |             blocks -> SEUpdateMetadataNotification                   [stream thread]
//       v
//   frame parser      AudioFileStream::parseBytes -> property and packets
//       |             callbacks, run inside the parse call                     [stream thread]
//       v
//   buffer pool       16 queue buffers; enqueueBuffer waits for a free one     [stream thread]
//       |             (queueBuffersMutex + queueBufferReadyCondition)
//       v
//   output thread     AudioQueue decodes and plays; hands buffers back and
//       |             reports is-running                                       [queue callback thread]
//       v
//   sink              PulseAudio, or the null / WAV sink                       [queue's output thread]
//
// Controls (start, pause, stop), predicates, progress and metering come from the main thread.
#include "engine/StreamEngine.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Assert.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/net/RunLoop.h"

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

using platform::audio::AudioSession;
using platform::net::HTTPReadStream;
using platform::net::RunLoop;

const std::string SEStatusChangedNotification = "SEStatusChangedNotification";
const std::string SEUpdateMetadataNotification = "SEUpdateMetadataNotification";
const std::string SEPresentAlertWithTitleNotification = "SEPresentAlertWithTitleNotification";

StreamEngine* gInterruptionStreamer = nullptr;
std::mutex gInterruptionStreamerMutex;

namespace {

std::atomic<double> gAnswerHeadSeconds{kAnswerHeadSeconds};
std::atomic<double> gAnswerSilenceSeconds{kAnswerSilenceSeconds};

// Stream threads are not joined by their engines: a thread ends by itself after its clean-up,
// and may hold the last reference to its engine. A thread hands its own std::thread over here
// when it is done (retireStreamThread); the threads are joined later on the main thread, at the
// next start and at the program's end.
std::mutex gStreamThreadsMutex;
std::condition_variable gStreamThreadsChanged;
int gRunningStreamThreads = 0;            // started and not yet retired
// Retired, to be joined. Never destroyed: a program that ends without joining them (a test
// program) must not end in std::terminate.
std::vector<std::thread>& gRetiredStreamThreads = *new std::vector<std::thread>;

void retireStreamThread(std::thread& thread) {
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(gStreamThreadsMutex);
        gRetiredStreamThreads.push_back(std::move(thread));
        --gRunningStreamThreads;
    }
    gStreamThreadsChanged.notify_all();
}

// Joins the threads that have retired; each has at most its last few steps left.
void joinRetiredStreamThreads() {
    std::vector<std::thread> retired;
    {
        std::lock_guard<std::mutex> guard(gStreamThreadsMutex);
        retired.swap(gRetiredStreamThreads);
    }
    for (auto& thread : retired)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
}

// The audio session's interruption listener (main thread). The engine is looked up and kept
// alive under the global mutex, then called without it: the stream thread takes the global
// mutex while it holds its engine's lock, so calling into an engine with the global mutex held
// could deadlock.
void StreamerSessionInterruptionProc(void* /*inClientData*/, uint32_t inInterruptionState) {
    std::shared_ptr<StreamEngine> streamer;
    {
        std::lock_guard<std::mutex> guard(gInterruptionStreamerMutex);
        if (gInterruptionStreamer != nullptr)
            streamer = gInterruptionStreamer->weak_from_this().lock(); // empty while it is being destroyed
    }
    if (streamer)
        streamer->handleInterruptionChangeToState(inInterruptionState);
}

void StreamerReadStreamEventProc(HTTPReadStream* aStream, uint32_t eventType, void* inClientInfo) {
    static_cast<StreamEngine*>(inClientInfo)->handleReadFromStream(aStream, eventType);
}

} // namespace

std::shared_ptr<StreamEngine> StreamEngine::initWithURL(const std::string& url) {
    return std::shared_ptr<StreamEngine>(new StreamEngine(url));
}

StreamEngine::StreamEngine(std::string url) : url_(std::move(url)) {}

StreamEngine::~StreamEngine() {
    stop();
    {
        std::lock_guard<std::mutex> guard(gInterruptionStreamerMutex);
        if (gInterruptionStreamer == this)
            gInterruptionStreamer = nullptr;
    }
    // The clean-up retires the thread; this only guards against std::terminate.
    retireStreamThread(internalThread);
}

bool StreamEngine::joinStreamThreads(double timeoutSeconds) {
    bool allEnded;
    {
        std::unique_lock<std::mutex> guard(gStreamThreadsMutex);
        allEnded = gStreamThreadsChanged.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                                                  [] { return gRunningStreamThreads == 0; });
    }
    joinRetiredStreamThreads();
    if (!allEnded)
        platform::logLine("StreamEngine: a stream thread is still running");
    return allEnded;
}

// ---- predicates ----------------------------------------------------------------------------

bool StreamEngine::isPlaying() const {
    return state_.load() == StreamerStatePlaying;
}
bool StreamEngine::isPaused() const {
    return state_.load() == StreamerStatePaused;
}
bool StreamEngine::isIdle() const {
    return state_.load() == StreamerStateIdle;
}

bool StreamEngine::isWaiting() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t s = state_.load();
    return isFinishing() || s == StreamerStateStartingThread || s == StreamerStateWaitingForData ||
           s == StreamerStateWaitingForQueueStart || s == StreamerStateBuffering;
}

bool StreamEngine::isFinishing() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t s = state_.load();
    return (errorCode != StreamerErrorNone && s != StreamerStateIdle) || s == StreamerStateStopping ||
           s == StreamerStateStopped;
}

bool StreamEngine::runLoopShouldExit() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return errorCode != StreamerErrorNone || state_.load() == StreamerStateStopped;
}

// ---- state, errors, notifications ----------------------------------------------------------

void StreamEngine::setState(StreamerState newState) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (state_.load() == newState)
        return;
    state_.store(newState);
    if (platform::isMainThread()) {
        mainThreadStateNotification();
    } else {
        // The post may run after the engine's last owner let go: then there is nobody to tell.
        std::weak_ptr<StreamEngine> weak = weak_from_this();
        platform::dispatchMain([weak] {
            if (std::shared_ptr<StreamEngine> engine = weak.lock())
                engine->mainThreadStateNotification();
        });
    }
}

void StreamEngine::failWithErrorCode(StreamerErrorCode code) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (errorCode != StreamerErrorNone)
        return; // the first failure is the one that counts
    errorCode = code;

    const int32_t status = err.load();
    const std::string text = stringForErrorCode(code);
    if (status != 0) {
        const auto bits = static_cast<uint32_t>(status);
        platform::log("%s err: %c%c%c%c %d\n", text.c_str(), static_cast<char>(bits >> 24),
                      static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits),
                      static_cast<int>(status));
    } else {
        platform::log("%s", text.c_str());
    }

    const int32_t s = state_.load();
    if (s == StreamerStatePlaying || s == StreamerStateBuffering || s == StreamerStatePaused) {
        setState(StreamerStateStopping);
        stopReason = StreamerStopError;
        if (audioQueue)
            audioQueue->stop(true); // not checked: the engine is failing already
    }
}

std::string StreamEngine::failureText() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return errorCode == StreamerErrorNone ? std::string() : stringForErrorCode(errorCode);
}

std::string StreamEngine::stringForErrorCode(int32_t code) {
    switch (code) {
    case StreamerErrorNone:
        return "No error.";
    case StreamerErrorNetworkConnection:
        return "Network connection failed";
    case StreamerErrorFileStreamGetProperty:
        return "File stream get property failed.";
    case StreamerErrorFileStreamSeek:
        return "File stream seek failed.";
    case StreamerErrorParseBytes:
        return "Parse bytes failed.";
    case StreamerErrorFileStreamOpen:
        return "Open audio file stream failed.";
    case StreamerErrorFileStreamClose:
        return "Close audio file stream failed.";
    case StreamerErrorNoAudioData:
        return "No audio data found.";
    case StreamerErrorQueueCreation:
        return "Audio queue creation failed.";
    case StreamerErrorBufferAllocation:
        return "Audio buffer allocation failed.";
    case StreamerErrorEnqueue:
        return "Queueing of audio buffer failed.";
    case StreamerErrorAddListener:
        return "Audio queue add listener failed.";
    case StreamerErrorRemoveListener:
        return "Audio queue remove listener failed.";
    case StreamerErrorQueueStart:
        return "Audio queue start failed.";
    case StreamerErrorQueuePause:
        return "Audio queue pause failed.";
    case StreamerErrorBufferMismatch:
        return "Audio queue buffers don't match.";
    case StreamerErrorQueueDispose:
        return "Audio queue dispose failed.";
    case StreamerErrorQueueStop:
        return "Audio queue stop failed.";
    case StreamerErrorQueueFlush:
        return "Audio queue flush failed.";
    case StreamerErrorCurrentTime:
        return "Audio queue get current time failed.";
    case StreamerErrorPacketTooLarge:
        return "Audio packets are larger than kAQDefaultBufSize.";
    case StreamerErrorHTTPStatus:
        return "The server answered with an error instead of the stream.";
    case StreamerErrorTLSVerification:
        return "The server's certificate could not be verified.";
    case StreamerErrorTooManyRedirects:
        return "The stream was redirected too many times.";
    case StreamerErrorRedirectRefused:
        return "The stream was redirected to an address that is not allowed.";
    case StreamerErrorHostNotFound:
        return "The stream's server could not be found.";
    case StreamerErrorNoAnswer:
        return "The server did not answer.";
    case StreamerErrorConnectionLost:
        return "The connection to the server was lost.";
    case StreamerErrorAddressNotAllowed:
        return "The stream's address is not allowed.";
    case StreamerErrorPlayback:
    default:
        return "Audio playback failed";
    }
}

void StreamEngine::setAnswerTimeLimits(double headSeconds, double silenceSeconds) {
    gAnswerHeadSeconds.store(headSeconds);
    gAnswerSilenceSeconds.store(silenceSeconds);
}

void StreamEngine::mainThreadStateNotification() {
    platform::NotificationCenter::defaultCenter().post(SEStatusChangedNotification, this);
}

void StreamEngine::presentAlertWithTitle(const std::string& title, const std::string& message) {
    platform::NotificationCenter::defaultCenter().post(SEPresentAlertWithTitleNotification, this,
                                                       {{"title", title}, {"message", message}});
}

// ---- controls ------------------------------------------------------------------------------

void StreamEngine::start() {
    joinRetiredStreamThreads(); // those of engines that have finished: not to pile up
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t s = state_.load();
    if (s == StreamerStateIdle) {
        if (!platform::isMainThread())
            platform::assertionFailure(__FILE__, "Playback can only be started from the main thread.");
        resetForNewRun();
        setState(StreamerStateStartingThread);
        {
            std::lock_guard<std::mutex> threads(gStreamThreadsMutex);
            ++gRunningStreamThreads;
        }
        // The thread owns a reference to its engine until it has cleaned up.
        internalThread = std::thread([self = shared_from_this()]() mutable {
            platform::setCurrentThreadName("InternalThread");
            self->startInternal();
            self.reset(); // may destroy the engine, on this thread, once nobody else holds it
        });
    } else if (s == StreamerStatePaused) {
        pause();
    }
}

// Everything a previous run may have left behind that would mislead a new response: the ICY
// progress (so the new head is read and its metadata boundaries counted from its first byte),
// the pool's in-use marks (the old queue that would have returned them is gone), the fill
// position and the format (so the new response's format is read again). errorCode is kept: an
// engine that has failed stays failed.
void StreamEngine::resetForNewRun() {
    foundIcyStart = false;
    foundIcyEnd = false;
    parsedHeaders = false;
    icyHeadLine.clear();
    metaDataInterval.store(0);
    metaDataBytesRemaining = 0;
    dataBytesRead = 0;
    metaDataString.clear();
    {
        std::lock_guard<std::mutex> pool(queueBuffersMutex);
        for (bool& flag : inuse)
            flag = false;
        buffersUsed.store(0);
    }
    fillBufferIndex = 0;
    bytesFilled = 0;
    packetsFilled = 0;
    framesFilled = 0;
    framesEnqueued = 0;
    fillTargetFrames = 0;
    nextFillBoundary = 0;
    figures = BufferFigures{};
    discontinuous.store(false);
    vbr = false;
    bytesWithoutAudio = 0;
    endOfResponse = false;
    asbd = platform::audio::StreamFormat{};
    sampleRate = 0;
    lastProgress = 0;
    numberOfChannels_.store(0);
    bitRate_.store(0);
    stopReason = StreamerStopNone;
    httpHeaders.reset();
}

void StreamEngine::pause() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t s = state_.load();
    if (s == StreamerStatePaused) {
        err.store(audioQueue ? audioQueue->start() : platform::audio::kStatusUnspecified);
        if (bgTaskId != platform::kInvalidBackgroundTask)
            renewBackgroundTask();
        if (err.load() != 0)
            failWithErrorCode(StreamerErrorQueueStart);
        else
            setState(StreamerStatePlaying);
    } else if (s == StreamerStatePlaying) {
        err.store(audioQueue ? audioQueue->pause() : platform::audio::kStatusUnspecified);
        if (err.load() != 0)
            failWithErrorCode(StreamerErrorQueuePause);
        else
            setState(StreamerStatePaused);
    }
}

void StreamEngine::stop() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const int32_t s = state_.load();
        if (audioQueue && (s == StreamerStateWaitingForQueueStart || s == StreamerStatePlaying ||
                           s == StreamerStateBuffering || s == StreamerStatePaused)) {
            // A queue whose sound output failed has stopped on its own and will not report a
            // stop again: then this stop is finished here, not by the queue's report.
            uint32_t running = 1;
            uint32_t size = sizeof(running);
            const bool stoppedOnItsOwn =
                audioQueue->getProperty(platform::audio::kQueueIsRunning, &running, &size) == 0 && running == 0;
            setState(StreamerStateStopping);
            stopReason = StreamerStopUser;
            err.store(audioQueue->stop(true));
            if (err.load() != 0) {
                failWithErrorCode(StreamerErrorQueueStop);
                return; // the thread ends at its next check, because an error is recorded
            }
            if (stoppedOnItsOwn)
                setState(StreamerStateStopped);
        } else if (s != StreamerStateIdle) {
            setState(StreamerStateStopped);
            stopReason = StreamerStopUser;
        }
    }
    while (state_.load() != StreamerStateIdle)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void StreamEngine::handleInterruptionChangeToState(uint32_t inInterruptionState) {
    if (inInterruptionState == platform::audio::kInterruptionEnd) {
        AudioSession::setActive(true);
        pause();
    } else if (inInterruptionState == platform::audio::kInterruptionBegin) {
        pause();
    }
}

void StreamEngine::renewBackgroundTask() {
    if (!platform::backgroundTasksSupported())
        return;
    if (bgTaskId != platform::kInvalidBackgroundTask)
        platform::endBackgroundTask(bgTaskId);
    bgTaskId = platform::beginBackgroundTask();
}

// ---- the stream thread ---------------------------------------------------------------------

void StreamEngine::startInternal() {
    std::unique_lock<std::recursive_mutex> guard(lock_);
    if (state_.load() != StreamerStateStartingThread) {
        // A stop came first: nothing was set up.
        setState(StreamerStateIdle);
        retireStreamThread(internalThread);
        return;
    }

    // The session belongs to the process: only the first initialisation sets the listener.
    AudioSession::initialize(StreamerSessionInterruptionProc, this);
    AudioSession::setCategory(platform::audio::kSessionCategoryMediaPlayback);
    AudioSession::setActive(true);

    {
        std::lock_guard<std::mutex> global(gInterruptionStreamerMutex);
        gInterruptionStreamer = this;
    }

    const bool opened = openReadStream();
    guard.unlock();

    if (opened) {
        for (;;) {
            const RunLoop::RunResult result = RunLoop::current().runInMode(0.25, true);

            // The queue has played everything it was given: pause it until enough is queued
            // again, or, when the response has ended, stop it.
            if (buffersUsed.load() == 0 && state_.load() == StreamerStatePlaying) {
                std::lock_guard<std::recursive_mutex> relock(lock_);
                // Checked again under the lock, so a pause or stop from the main thread in
                // between is not overwritten.
                if (buffersUsed.load() == 0 && state_.load() == StreamerStatePlaying && endOfResponse) {
                    endResponse();
                } else if (buffersUsed.load() == 0 && state_.load() == StreamerStatePlaying) {
                    err.store(audioQueue->pause());
                    if (err.load() != 0) {
                        failWithErrorCode(StreamerErrorQueuePause);
                        break;
                    }
                    setState(StreamerStateBuffering);
                }
            }

            if (result == RunLoop::RunResult::Finished || runLoopShouldExit())
                break;

            waitWhileQueueIsFull();
        }
    }

    guard.lock();
    cleanUp();
    guard.unlock();
}

void StreamEngine::cleanUp() {
    if (stream) {
        stream->unscheduleFromRunLoop(RunLoop::current());
        stream->close();
        stream.reset();
    }
    if (audioFileStream) {
        err.store(audioFileStream->close());
        audioFileStream.reset();
        if (err.load() != 0)
            failWithErrorCode(StreamerErrorFileStreamClose);
    }
    if (audioQueue) {
        // dispose() waits for a running callback to return; the running-property callback
        // wants lock_, which this thread holds, so it must see this flag and give up.
        disposingQueue.store(true);
        err.store(audioQueue->dispose(true));
        audioQueue.reset();
        disposingQueue.store(false);
        for (auto& buffer : audioQueueBuffer)
            buffer = nullptr;
        if (err.load() != 0)
            failWithErrorCode(StreamerErrorQueueDispose);
    }
    AudioSession::setActive(false);
    httpHeaders.reset();
    bytesFilled = 0;
    packetsFilled = 0;
    packetBufferSize = 0;
    // Nothing plays any more, so the engine gives back the background time it holds.
    if (bgTaskId != platform::kInvalidBackgroundTask) {
        platform::endBackgroundTask(bgTaskId);
        bgTaskId = platform::kInvalidBackgroundTask;
    }
    setState(StreamerStateIdle);
    retireStreamThread(internalThread);
}

bool StreamEngine::openReadStream() {
    if (std::this_thread::get_id() != internalThread.get_id())
        platform::assertionFailure(__FILE__, "File stream download must be started on the internalThread");
    if (stream)
        platform::assertionFailure(__FILE__, "Download stream already initialized");

    auto alert = [this] {
        presentAlertWithTitle(
            platform::localizedString("File Error", "Errors"),
            platform::localizedString("Unable to configure network read stream.", "Errors"));
    };

    platform::net::HTTPRequest request;
    request.method = "GET";
    request.url = url_;
    request.httpVersion = "HTTP/1.1";
    request.headerFields = {{"icy-metadata", "1"}};

    stream = HTTPReadStream::createForRequest(request);
    if (!stream) {
        // Not an http or https address (a playlist can name a local file): said as such, not as
        // a read stream that could not be set up.
        failWithErrorCode(StreamerErrorAddressNotAllowed);
        return false;
    }
    stream->setTimeLimits(gAnswerHeadSeconds.load(), gAnswerSilenceSeconds.load());
    if (!stream->setShouldAutoredirect(true)) {
        alert();
        return false;
    }
    if (url_.find("https") != std::string::npos) {
        // Ask for TLS. Certificates and host names are still verified: a stream is not worth
        // trusting an unknown peer for.
        stream->setTLSNegotiated();
    }

    setState(StreamerStateWaitingForData);

    if (!stream->open()) {
        stream.reset();
        alert();
        return false;
    }
    stream->setClient(platform::net::kEventHasBytesAvailable | platform::net::kEventErrorOccurred |
                          platform::net::kEventEndEncountered,
                      StreamerReadStreamEventProc, this);
    stream->scheduleWithRunLoop(RunLoop::current());
    return true;
}
