#pragma once
// Frame headers of the compressed audio the parser and the queue understand: MPEG-1/2/2.5
// Layer II and Layer III, and AAC in ADTS frames. Plain functions over bytes, no state; any
// thread.
#include <cstddef>
#include <cstdint>

namespace platform::audio {

enum class FrameKind : uint8_t { None, MPEG, ADTS };

struct FrameHeader {
    FrameKind kind = FrameKind::None;
    // MPEG: 10 for MPEG-1, 20 for MPEG-2, 25 for MPEG-2.5. ADTS: 4 (MPEG-4) or 2 (MPEG-2 ID bit).
    int version = 0;
    int layer = 0;        // 2 or 3 for MPEG audio, 0 for ADTS
    bool hasCRC = false;  // MPEG: 16-bit CRC after the header; ADTS: header is 9 bytes
    int bitRateIndex = 0; // MPEG only
    int bitRate = 0;      // bits per second; MPEG only
    int sampleRateIndex = 0;
    int sampleRate = 0;   // Hz
    bool padding = false; // MPEG only
    int channelMode = 0;  // MPEG: 0 stereo, 1 joint, 2 dual, 3 mono
    int channels = 0;
    int samplesPerFrame = 0;   // per channel
    uint32_t frameLength = 0;  // whole frame, header included
    uint32_t headerLength = 0; // bytes of header (and CRC) before the payload
    int aacObjectType = 0;     // ADTS: profile + 1 (2 = AAC-LC)
    int channelConfig = 0;     // ADTS
    int rawDataBlocks = 0;     // ADTS: raw data blocks in the frame, 1..4
};

// The largest frame any supported header can state: the 13-bit frame length of ADTS.
constexpr uint32_t kLargestFrameLength = 8191;

// Bytes needed to decide whether a header starts at a position.
constexpr size_t kMinHeaderBytes = 4;
constexpr size_t kMaxHeaderBytes = 9;

// Parses the header at p (avail bytes readable). Answers false when the bytes are not a valid
// header of a supported kind or when fewer than the header's bytes are available (then *needMore,
// when given, is set).
bool parseFrameHeader(const uint8_t* p, size_t avail, FrameHeader* out, bool* needMore = nullptr);

// Whether b can follow a in the same stream: same kind, version, layer and sample rate (and, for
// ADTS, object type and channel configuration). Bit rate, padding and channel mode may change.
bool sameStream(const FrameHeader& a, const FrameHeader& b);

// The largest MPEG frame for this header's version, layer and sample rate (top bit rate, padded).
uint32_t largestMpegFrameLength(const FrameHeader& h);
// The MPEG frame length of this header's version, layer and sample rate at another bit rate
// (bits per second), padded.
uint32_t mpegFrameLengthAt(const FrameHeader& h, int bitRate);
// The top bit rate of the header's version and layer, bits per second.
int topMpegBitRate(const FrameHeader& h);

// The tag an encoder may write into the first MPEG frame instead of audio: "Xing" and "VBRI"
// mark variable-bit-rate files, "Info" (the same layout as Xing) a constant-bit-rate one.
enum class MpegTag : uint8_t { None, Xing, Info, VBRI };
MpegTag mpegTag(const FrameHeader& h, const uint8_t* frame, size_t frameBytes);

// Size of an ID3v2 tag starting at p (header, body and footer), 0 when p holds no ID3v2 header.
// Needs 10 bytes; *needMore is set when fewer are available and they could still be a tag.
uint32_t id3v2TagLength(const uint8_t* p, size_t avail, bool* needMore);

} // namespace platform::audio
