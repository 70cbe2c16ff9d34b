#pragma once
// Decodes compressed packets (MPEG Layer II/III, AAC including HE-AAC and HE-AAC v2) to
// interleaved signed 16-bit PCM. The output format is fixed by the first decoded frame (its
// sample rate and channel count); if the stream changes later (even to another codec: packets
// with descriptions are whole frames whose headers say what they are), the decoder is reopened
// for it and its output converted to that format, so the sink never has to be reopened mid-stream.
//
// Threads: created on any thread, then used by one thread at a time (the queue's output thread).
#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace platform::audio {

class PacketDecoder {
public:
    // Answers nullptr (and *error) when the format has no decoder. cookie: decoder set-up bytes
    // (extradata); empty for MPEG audio and ADTS, which carry everything in their headers.
    static std::unique_ptr<PacketDecoder> create(uint32_t formatID, const std::vector<uint8_t>& cookie,
                                                 std::string* error);
    ~PacketDecoder();
    PacketDecoder(const PacketDecoder&) = delete;
    PacketDecoder& operator=(const PacketDecoder&) = delete;

    // Whole packets, as the descriptions lay them out in data (bytes long); descriptions that
    // reach outside the bytes are skipped. Appends PCM to out.
    void decodePackets(const uint8_t* data, uint32_t bytes, const PacketDescription* descs, uint32_t count,
                       std::vector<int16_t>* out);
    // A run of stream bytes that may start and end inside a frame; a partial frame is kept
    // for the next run.
    void decodeBytes(const uint8_t* data, size_t bytes, std::vector<int16_t>* out);
    // Decodes what the framer still holds and empties the resampler.
    void drain(std::vector<int16_t>* out);
    // Forgets partial frames and decoder history (after a stop); keeps the output format.
    void reset();

    int outputRate() const { return outRate_; } // 0 until the first frame is decoded
    int outputChannels() const { return outChannels_; }
    // Decode errors so far (bad packets are skipped, not fatal).
    uint64_t errorCount() const { return errors_; }

private:
    PacketDecoder() = default;
    bool openCodec(int codecID, const std::vector<uint8_t>& cookie, std::string* error);
    // Opens a fresh decoder when a packet's header names another codec, sample rate or channel
    // count than the packet before (an encoder change mid-stream).
    void followFormat(const uint8_t* data, uint32_t size);
    void decodeOne(const uint8_t* data, int size, std::vector<int16_t>* out);
    void receiveFrames(std::vector<int16_t>* out);
    bool convert(const AVFrame* frame, std::vector<int16_t>* out);

    AVCodecContext* codec_ = nullptr;        // owned
    AVCodecParserContext* parser_ = nullptr; // owned; made on the first byte run
    AVPacket* packet_ = nullptr;             // owned
    AVFrame* frame_ = nullptr;               // owned
    SwrContext* swr_ = nullptr;              // owned
    int swrInRate_ = 0;
    int swrInFormat_ = -1;
    uint64_t swrInLayoutMask_ = 0;
    int swrInChannels_ = 0;
    int lastKind_ = -1; // FrameKind of the last packet's header; -1 before the first
    int lastLayer_ = 0;
    int lastSampleRate_ = 0;
    int lastChannels_ = 0;
    int outRate_ = 0;
    int outChannels_ = 0;
    uint64_t errors_ = 0;
};

} // namespace platform::audio
