#pragma once
// Audio output queue: the client fills buffers with compressed packets (MPEG audio or ADTS AAC
// as the parser delivers them) and enqueues them; the queue decodes them (libavcodec), converts
// to 16-bit interleaved PCM (libswresample), writes the PCM to an audio sink on a thread of its
// own, and hands every buffer back through the output callback once its audio has been played.
//
// Sinks (chosen once per queue, never by code edits):
//   CORVANE_AUDIO_OUTPUT environment variable, else the setting "audioOutput":
//     "pulse"      the PulseAudio server (PipeWire serves it too)
//     "null"       no sound, paced in real time; CORVANE_NULL_SINK_SPEED (or the setting
//                  "nullSinkSpeed") > 1 runs that many times faster, for tests
//     "wav:PATH"   writes a WAV file (paced like the null sink)
//   unset: "pulse" when a PulseAudio server answers, else "null".
//
// Threads and callbacks:
//   - The output callback and property listeners run on the queue's own callback thread, never
//     on the thread that calls into the queue, and never two at a time.
//   - No call of this API waits for a callback to return, except dispose(), which returns only
//     when no callback is running and none will run again (so it cannot be called from inside
//     a callback: there it answers kStatusInvalidParameter and does nothing). A client whose callbacks take a lock
//     that it holds while calling dispose() must make those callbacks give up (see the engine).
//   - Every call may come from any thread.
//
// Buffers: allocateBuffer() hands out buffers that the queue owns until dispose(). A buffer
// enqueued with packet descriptions holds whole packets; one enqueued without descriptions holds
// a run of the stream's bytes that may begin and end inside a frame (the queue re-frames the
// bytes across buffers). stop(immediate) hands every still-queued buffer back through the output
// callback before it reports that it no longer runs, so a client waiting for a free buffer
// always wakes up.
//
// Running state ('aqrn'): becomes 1 when start() succeeds (the output thread begins decoding the
// queued buffers at once; the listeners hear of it on the callback thread), and 0 after
// stop(true), when stop(false) has played out everything, or when the sink fails (a later
// start() then answers kStatusSinkFailed); each change calls the listeners of kQueueIsRunning.
// pause() and a start() after pause() do not change it.
//
// Time: getCurrentTime() answers the samples played so far, counted at the queue format's
// sample rate (so seconds = sampleTime / format.sampleRate), not advancing while paused, and
// kStatusQueueStopped while the queue is not running.
#include "platform/audio/AudioTypes.h"

#include <memory>

namespace platform::audio {

constexpr uint32_t kQueueIsRunning = fourCC("aqrn");          // uint32, read-only
constexpr uint32_t kQueueEnableLevelMetering = fourCC("aqme"); // uint32 0/1, read-write
constexpr uint32_t kQueueCurrentLevelMeter = fourCC("aqmv");   // LevelMeterState per channel, read-only
constexpr uint32_t kQueueMagicCookie = fourCC("aqmc");         // bytes, write

struct AudioQueueBuffer {
    uint32_t audioDataBytesCapacity = 0;
    void* audioData = nullptr;
    uint32_t audioDataByteSize = 0; // set by the client before enqueueing
};

class AudioQueue {
public:
    using OutputCallback = void (*)(void* clientData, AudioQueue* queue, AudioQueueBuffer* buffer);
    using PropertyListener = void (*)(void* clientData, AudioQueue* queue, uint32_t propertyID);

    // Creates a queue for the format (MPEG Layer II/III, AAC, HE-AAC, HE-AAC v2).
    static Status newOutput(const StreamFormat& format, OutputCallback callback, void* clientData,
                            std::unique_ptr<AudioQueue>* outQueue);

    virtual ~AudioQueue() = default;

    virtual Status addPropertyListener(uint32_t propertyID, PropertyListener listener, void* clientData) = 0;
    virtual Status allocateBuffer(uint32_t byteCapacity, AudioQueueBuffer** outBuffer) = 0;
    virtual Status enqueueBuffer(AudioQueueBuffer* buffer, uint32_t numPacketDescs,
                                 const PacketDescription* packetDescs) = 0;
    virtual Status start() = 0;
    virtual Status pause() = 0;
    virtual Status stop(bool immediate) = 0;
    // Makes sure that everything enqueued so far will be decoded and played (nothing is held
    // back waiting for more data).
    virtual Status flush() = 0;
    // Stops at once and frees the buffers; the owner then destroys the object.
    virtual Status dispose(bool immediate) = 0;
    virtual Status getCurrentTime(double* outSampleTime) = 0;
    virtual Status getProperty(uint32_t propertyID, void* outData, uint32_t* ioDataSize) = 0;
    virtual Status setProperty(uint32_t propertyID, const void* data, uint32_t dataSize) = 0;
};

} // namespace platform::audio
