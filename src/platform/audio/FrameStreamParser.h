#pragma once
// The AudioFileStream behind AudioFileStream::open(): finds MPEG audio and ADTS frames in a
// byte stream delivered in pieces of any size.
//
// How a frame is accepted: a header is taken for a frame only when the header of the next frame
// (of the same stream: same kind, version, layer, sample rate) starts exactly where it ends.
// Once the stream is locked, a frame that directly follows the previous accepted frame is also
// accepted when the bytes given so far end exactly at its end, so that a chunk ending on a frame
// boundary is played without waiting for the next chunk. After garbage (or a discontinuity) the
// next-header check applies again. Bytes that form no frame are skipped one at a time; ID3v2
// tags are skipped whole, also when they span calls. An encoder's tag frame (Xing, Info, VBRI)
// is read for what it says about the bit rate and not handed on, as it holds no audio.
//
// An encoder change: once locked, a frame of another format (kind, version, layer, sample rate,
// mono or not, AAC object type or channels) is taken only when two more frames of that format
// follow it back to back; the parser then locks to the new format and goes on handing packets
// on, with no new notification (the queue's decoder reads the frames' own headers).
//
// Threads: one thread at a time (the owner's); listeners run inside parseBytes() on it.
#include "platform/audio/AudioFileStream.h"
#include "platform/audio/FrameHeader.h"

#include <vector>

namespace platform::audio {

class FrameStreamParser final : public AudioFileStream {
public:
    FrameStreamParser(void* clientData, PropertyListener propertyListener, PacketsListener packetsListener);

    Status parseBytes(uint32_t dataByteSize, const void* data, uint32_t flags) override;
    Status getPropertyInfo(uint32_t propertyID, uint32_t* outDataSize, bool* outWritable) override;
    Status getProperty(uint32_t propertyID, uint32_t* ioDataSize, void* outData) override;
    Status close() override;

    // The packet size bound the parser answers for 'pkub' (see the .cpp for the rule).
    uint32_t packetSizeUpperBound() const;

private:
    // Finds and hands on every whole frame in pending_; keeps the unfinished rest.
    void scan();
    // The first confirmed frame: fixes the format and sends the property notifications.
    // Sets the stream's format from a confirmed frame; the first time, also sends the property
    // notifications.
    void lock(const FrameHeader& h, const uint8_t* frame, bool first);
    // Whether frames of h's format follow h back to back, kRelockRun in all.
    enum class Run { Yes, No, NeedMore };
    static constexpr int kRelockRun = 3;
    Run runFollows(const uint8_t* p, size_t avail, const FrameHeader& h) const;
    void addPacket(const FrameHeader& h, const uint8_t* frame);
    // Builds formatList_ from the frame kept at the last lock. The AAC extensions need a decoder
    // to find (AacProbe.h), which costs far more than parsing: it runs only when the list is
    // asked for, never at every re-lock of a stream that keeps changing format.
    void buildFormatList();
    void notify(uint32_t propertyID);
    void deliverPackets();

    void* clientData_;
    PropertyListener propertyListener_;
    PacketsListener packetsListener_;
    bool closed_ = false;

    std::vector<uint8_t> pending_; // bytes not yet consumed (at most one partial frame, or a header's worth)
    uint64_t pendingStart_ = 0;    // stream offset of pending_[0]
    uint64_t skip_ = 0;            // bytes of an ID3v2 tag still to skip
    bool inSync_ = false;          // pending_[0] follows directly on the last accepted frame

    bool locked_ = false;
    FrameHeader first_; // the stream's format, from its first frame
    StreamFormat format_;
    std::vector<FormatListItem> formatList_; // valid when !formatListPending_
    bool formatListPending_ = false;
    std::vector<uint8_t> lockFrame_; // the frame the stream last locked on, for buildFormatList
    int64_t dataOffset_ = 0;
    uint32_t maxPacket_ = 0;

    std::vector<uint8_t> outBytes_; // packets found in the current call
    std::vector<PacketDescription> outDescs_;
};

} // namespace platform::audio
