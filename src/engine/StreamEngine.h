#pragma once
// StreamEngine plays one live MP3 or AAC stream from one HTTP address on a thread of its own.
//
// Threads that enter an engine:
//   - the main thread: initWithURL, start, pause, stop, the predicates, progress, metering,
//     audio-session interruptions;
//   - the stream thread ("InternalThread", one per start): the HTTP request and its read handler,
//     the parser and its callbacks (which run inside parseBytes on that thread), enqueueing;
//   - the audio queue's callback thread: buffer completion and the queue's is-running property.
//
// Locks:
//   - lock_ (recursive) is the engine's own lock. It guards the state changes, stopReason,
//     errorCode, the read stream, the parser, the queue, the fill position and the ICY fields.
//     A thread that holds it may take it again (isWaiting calls isFinishing, failures are raised
//     from inside locked sections).
//   - queueBuffersMutex guards inuse and buffersUsed between the stream thread and the queue's
//     callback thread; it is never held while lock_ is taken.
//
// Notifications (object: the engine):
//   - SEStatusChangedNotification: no userInfo; once per state change, on the main thread. A
//     change made on the main thread is posted synchronously, inside lock_; a change made on
//     another thread is queued for the main thread (and dropped if the engine is gone by then).
//   - SEUpdateMetadataNotification: userInfo "metadata" = the metadata block as UTF-8 text;
//     posted on the stream thread with lock_ held. Observers must not wait for the main thread.
//   - SEPresentAlertWithTitleNotification: userInfo "title", "message"; posted on the stream
//     thread with lock_ held, only when the read stream cannot be set up.
//
// Ownership: callers hold engines through std::shared_ptr. The stream thread keeps its engine
// alive until its clean-up has finished, so an owner may drop the engine right after stop().
// The destructor sends stop().
#include "platform/audio/AudioFileStream.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioTypes.h"
#include "platform/foundation/BackgroundTask.h"
#include "platform/net/HTTPReadStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

extern const std::string SEStatusChangedNotification;
extern const std::string SEUpdateMetadataNotification;
extern const std::string SEPresentAlertWithTitleNotification;

enum StreamerState : int32_t {
    StreamerStateIdle = 0,
    StreamerStateStartingThread = 1,
    StreamerStateWaitingForData = 2,
    StreamerStateFlushingEnd = 3,
    StreamerStateWaitingForQueueStart = 4,
    StreamerStatePlaying = 5,
    StreamerStateBuffering = 6,
    StreamerStateStopping = 7,
    StreamerStateStopped = 8,
    StreamerStatePaused = 9,
};

enum StreamerStopReason : int32_t {
    StreamerStopNone = 0,
    StreamerStopEndOfStream = 1,
    StreamerStopUser = 2,
    StreamerStopError = 3,
};

enum StreamerErrorCode : int32_t {
    StreamerErrorNone = 0,
    StreamerErrorNetworkConnection = 1,
    StreamerErrorFileStreamGetProperty = 2,
    StreamerErrorFileStreamSeek = 3,
    StreamerErrorParseBytes = 4,
    StreamerErrorFileStreamOpen = 5,
    StreamerErrorFileStreamClose = 6,
    StreamerErrorNoAudioData = 7,
    StreamerErrorQueueCreation = 8,
    StreamerErrorBufferAllocation = 9,
    StreamerErrorEnqueue = 10,
    StreamerErrorAddListener = 11,
    StreamerErrorRemoveListener = 12,
    StreamerErrorQueueStart = 13,
    StreamerErrorQueuePause = 14,
    StreamerErrorBufferMismatch = 15,
    StreamerErrorQueueDispose = 16,
    StreamerErrorQueueStop = 17,
    StreamerErrorQueueFlush = 18,
    StreamerErrorPlayback = 19,
    StreamerErrorCurrentTime = 20,
    StreamerErrorPacketTooLarge = 21,
    // Failures a listener should be told apart from "no audio data": the server's answer was an
    // error, its certificate did not verify, or its redirects went wrong.
    StreamerErrorHTTPStatus = 22,
    StreamerErrorTLSVerification = 23,
    StreamerErrorTooManyRedirects = 24,
    StreamerErrorRedirectRefused = 25,
    // The causes of a failed connection, each said in plain words (a refused connection is
    // StreamerErrorNetworkConnection, an answer without audio StreamerErrorNoAudioData).
    StreamerErrorHostNotFound = 26,
    StreamerErrorNoAnswer = 27,          // the server accepted and then did not answer in time
    StreamerErrorConnectionLost = 28,    // broken off (or fallen silent) once the answer had begun
    StreamerErrorAddressNotAllowed = 29, // not an http or https address
};

constexpr uint32_t kNumAQBufs = 16;         // buffers in the pool
constexpr uint32_t kAQMaxPacketDescs = 512; // packet descriptions per buffer
constexpr uint32_t kAQDefaultBufSize = 2048;
constexpr int32_t kAQStartThreshold = 15; // buffers queued before the queue (re)starts
// How much audio a buffer takes before it is handed on: the start threshold's buffers then hold
// about one second of audio, whatever the stream's bit rate. (How much a buffer can hold is
// another number: the parser's packet-size bound, so that every valid packet fits.)
constexpr double kAQFillTargetSeconds = 1.0 / kAQStartThreshold;
constexpr uint32_t kChunkSize = 2048;     // bytes read from the response per event
// Response bytes (head, metadata and all) read without a single audio packet before the engine
// gives up with "No audio data found.": an endless ICY head, an HTML page, compressed or random
// bytes would otherwise keep it waiting for ever. Far above any real stream's preamble (an ICY
// head, an ID3 tag with a picture).
constexpr uint64_t kNoAudioByteBudget = uint64_t(2) << 20;
// The same in time, for a server that trickles such bytes slowly (2 MiB at a few KB/s would be
// minutes of "Buffering"). Counted only when bytes arrive: a stream that sends nothing still waits,
// as a slow station must be waited for.
constexpr double kNoAudioSeconds = 30.0;
// How long the server may take to send its whole answer head (connecting included), and how
// long it may then send nothing at all while the engine waits for bytes, before the engine gives
// up with StreamerErrorNoAnswer (StreamerErrorConnectionLost once audio has come). Without them
// a server that accepts and says nothing leaves the listener on "Buffering" for ever.
constexpr double kAnswerHeadSeconds = 30.0;
constexpr double kAnswerSilenceSeconds = 30.0;
// While the queue holds at least this many buffers, the stream thread lets the response's bytes
// gather (the socket holds them) and sleeps until the queue hands buffers back, instead of waking
// for every piece the server sends. The queue hands buffers back a few at a time, each time the
// sound output asks for audio, so playing wakes the thread a few times a second.
constexpr int32_t kAQRelaxedLevel = 8;

class StreamEngine;

// The engine that audio-session interruptions go to: the one whose thread started most
// recently. Non-owning; written by stream threads, cleared by that engine's destructor, read by
// the interruption listener on the main thread, all under gInterruptionStreamerMutex.
extern StreamEngine* gInterruptionStreamer;
extern std::mutex gInterruptionStreamerMutex;

class StreamEngine : public std::enable_shared_from_this<StreamEngine> {
public:
    // A new idle engine for the address. Main thread.
    static std::shared_ptr<StreamEngine> initWithURL(const std::string& url);
    ~StreamEngine();

    StreamEngine(const StreamEngine&) = delete;
    StreamEngine& operator=(const StreamEngine&) = delete;

    // Controls: main thread only.
    void start();
    void pause(); // toggles between playing and paused
    void stop();  // returns once the stream thread has cleaned up (but see the .cpp)

    // Waits until every stream thread of the process has ended and joins them, for up to
    // timeoutSeconds; answers whether none is left. A thread ends once its engine was stopped
    // (or failed) and has cleaned up, the audio queue's threads with it. The program's end calls
    // this after stopping its engine, so that no thread of ours runs when exit() starts. Main
    // thread.
    static bool joinStreamThreads(double timeoutSeconds);

    // Predicates: any thread. The first three read the state without the lock.
    bool isPlaying() const;
    bool isPaused() const;
    bool isIdle() const;
    bool isWaiting() const;
    bool isFinishing() const;
    bool runLoopShouldExit() const;

    StreamerState state() const { return static_cast<StreamerState>(state_.load()); }
    void setState(StreamerState newState);
    void failWithErrorCode(StreamerErrorCode code);
    static std::string stringForErrorCode(int32_t code);
    // The two answer time limits of engines started from now on (kAnswerHeadSeconds and
    // kAnswerSilenceSeconds unless changed). Tests shorten them, so that a silent server takes
    // seconds, not half a minute. Any thread.
    static void setAnswerTimeLimits(double headSeconds, double silenceSeconds);
    // The failure that ended (or is ending) the stream as a text for the user; empty when there
    // was none (stopped, or the stream ended). Any thread; takes the lock.
    std::string failureText() const;

    // Figures for the player: main thread.
    double progress();
    uint32_t bitRate() const { return bitRate_.load(); }
    uint32_t numberOfChannels() const { return numberOfChannels_.load(); }
    bool isMeteringEnabled() const;
    void setMeteringEnabled(bool enable);
    float averagePowerForChannel(uint32_t channelNumber) const;

    // Audio-session interruptions: main thread.
    void handleInterruptionChangeToState(uint32_t inInterruptionState);

    // Notifications.
    void mainThreadStateNotification(); // main thread
    void presentAlertWithTitle(const std::string& title, const std::string& message);
    void updateMetaData(const std::string& metaData);

    // The read handler: stream thread, from the read stream's callback.
    void handleReadFromStream(platform::net::HTTPReadStream* aStream, uint32_t eventType);
    static uint32_t hintForMIMEType(const std::string& mimeType);

    // Parser and queue callbacks, and the buffer pool.
    void handlePropertyChangeForFileStream(platform::audio::AudioFileStream* inAudioFileStream,
                                           uint32_t inPropertyID, uint32_t* ioFlags);
    void handleAudioPackets(const void* inInputData, uint32_t inNumberBytes, uint32_t inNumberPackets,
                            const platform::audio::PacketDescription* inPacketDescriptions);
    void handleBufferCompleteForQueue(platform::audio::AudioQueue* inAQ,
                                      platform::audio::AudioQueueBuffer* inBuffer);
    void handlePropertyChangeForQueue(platform::audio::AudioQueue* inAQ, uint32_t inID);
    void createQueue();
    void enqueueBuffer();

    const std::string& url() const { return url_; }

    // How the last run started, for the benchmark and corvane-play: any thread.
    struct BufferFigures {
        double heldSecondsAtStart = -1; // audio queued when the queue was first started; -1: not yet
        uint32_t largestPacket = 0;     // bytes
        uint32_t bufferCapacity = 0;    // bytes per queue buffer
    };
    BufferFigures bufferFigures() const;

private:
    friend class StreamEngineTestAccess; // white-box tests of the buffer pool

    explicit StreamEngine(std::string url);

    void startInternal();       // body of the stream thread
    bool openReadStream();      // stream thread, lock_ held
    void cleanUp();             // stream thread, lock_ held
    void renewBackgroundTask(); // lock_ held
    void resetForNewRun();      // main thread, lock_ held, state 0
    void waitWhileQueueIsFull(); // stream thread, lock_ not held
    void endResponse();          // stream thread, lock_ held: play out what the queue holds, then stop
    // Takes lock_ from a queue callback; false (without the lock) once the queue is being
    // disposed, because the disposing thread holds lock_ and waits for the callback to return.
    bool lockFromQueueCallback(std::unique_lock<std::recursive_mutex>& lock) const;

    const std::string url_; // immutable

    mutable std::recursive_mutex lock_;

    platform::BackgroundTaskIdentifier bgTaskId = platform::kInvalidBackgroundTask; // lock_
    std::unique_ptr<platform::audio::AudioQueue> audioQueue;           // lock_; written on the stream thread
    std::unique_ptr<platform::audio::AudioFileStream> audioFileStream; // stream thread only
    platform::audio::StreamFormat asbd{};                              // stream thread only
    std::thread internalThread;                                        // lock_
    platform::audio::AudioQueueBuffer* audioQueueBuffer[kNumAQBufs] =
        {}; // stream thread (set in createQueue)
    platform::audio::PacketDescription packetDescs[kAQMaxPacketDescs] = {}; // lock_
    uint32_t fillBufferIndex = 0;                                           // lock_
    uint32_t packetBufferSize = 0;                                          // lock_
    uint32_t bytesFilled = 0;                                               // lock_
    uint32_t packetsFilled = 0;                                             // lock_
    uint64_t framesFilled = 0;   // lock_; audio frames in the buffer being filled
    uint64_t framesEnqueued = 0; // lock_; audio frames handed to the queue in this run
    uint64_t fillTargetFrames = 0; // lock_; kAQFillTargetSeconds at the stream's sample rate
    uint64_t nextFillBoundary = 0; // lock_; hand the buffer on once framesEnqueued + framesFilled reach it
    BufferFigures figures;       // lock_
    bool inuse[kNumAQBufs] = {};                                            // queueBuffersMutex
    // What the stream thread waits for, so that a returned buffer wakes it only when it can go
    // on: buffer poolWakeIndex free (-1: none), or fewer than poolWakeLevel in use (0: none).
    int32_t poolWakeIndex = -1; // queueBuffersMutex
    int32_t poolWakeLevel = 0;  // queueBuffersMutex
    std::atomic<int32_t> buffersUsed{0}; // written under queueBuffersMutex, read without it
    std::optional<platform::net::HeaderFields> httpHeaders; // stream thread only
    std::atomic<int32_t> state_{StreamerStateIdle};         // written under lock_, read without it
    int32_t stopReason = StreamerStopNone;                  // lock_
    int32_t errorCode = StreamerErrorNone;                  // lock_
    std::atomic<int32_t> err{0}; // last platform status; written by every thread that calls the platform
    std::atomic<bool> discontinuous{false}; // written under lock_, read without it on the stream thread
    std::mutex queueBuffersMutex;
    std::condition_variable queueBufferReadyCondition;
    std::unique_ptr<platform::net::HTTPReadStream> stream; // lock_; used on the stream thread only
    std::atomic<uint32_t> bitRate_{0};                     // written under lock_
    double sampleRate = 0;                                 // lock_
    double lastProgress = 0;                               // lock_
    std::atomic<uint32_t> numberOfChannels_{0};            // written under lock_
    bool foundIcyStart = false;                            // lock_
    bool foundIcyEnd = false;                              // lock_
    bool parsedHeaders = false;                            // lock_
    std::string icyHeadLine; // lock_; the head line (form B) whose CR LF has not come yet
    std::atomic<uint32_t> metaDataInterval{0}; // written under lock_, read without it on the stream thread
    uint32_t metaDataBytesRemaining = 0;       // lock_
    uint32_t dataBytesRead = 0;                // lock_
    std::string metaDataString;                // lock_; the raw bytes of the block being collected
    bool vbr = false;                          // lock_
    // The response has ended while the queue was starting: the stream thread stops the queue
    // once it has played everything, so that the short stream is reported playing meanwhile.
    bool endOfResponse = false;                // lock_
    uint64_t bytesWithoutAudio = 0;            // lock_; response bytes read before the first audio packet
    std::chrono::steady_clock::time_point firstByteWithoutAudioAt{}; // lock_; when that count began

    // Set (under lock_) while the clean-up disposes of the queue; queue callbacks that wait for
    // lock_ give up when they see it.
    std::atomic<bool> disposingQueue{false};
};
