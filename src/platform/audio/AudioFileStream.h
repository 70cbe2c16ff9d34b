#pragma once
// Audio stream parser: takes the bytes of an audio stream in pieces of any size and finds the
// packets in them (MPEG-1/2/2.5 Layer III and Layer II frames, AAC in ADTS frames).
//
// Threads: one parser is used by one thread at a time; both listeners run on that thread,
// inside parseBytes().
//
// Property notifications, in this order, once the parser has found the first frame and checked
// that the next frame header follows where the first frame ends (so that stray sync bytes in
// garbage are not taken for audio): kParserDataFormat, then (ADTS only) kParserFormatList,
// kParserDataOffset, kParserReadyToProducePackets. Then packet callbacks:
//   - MPEG audio: packets are handed on WITH descriptions (one per frame);
//   - ADTS AAC: packets WITH descriptions, each packet a whole ADTS frame including its header.
// Bytes that are not audio (garbage, ID3 tags, a body of text) are skipped: the parser searches
// for the next valid frame header and goes on from there. It keeps at most one partial frame
// between calls and never reads outside the bytes it was given.
//
// Properties (getProperty answers the value's bytes; ioSize in: room, out: bytes written):
//   kParserReadyToProducePackets 'redy' uint32  1 once packets will follow
//   kParserDataFormat            'dfmt' StreamFormat (40 bytes)
//   kParserFormatList            'flst' FormatListItem[] (44 bytes each): for ADTS the AAC-LC
//                                       format and, when the stream carries SBR or PS, HE-AAC
//                                       ('aach', twice the sample rate, 2048 frames per packet)
//                                       and HE-AAC v2 ('aacp') first, richest first
//   kParserPacketSizeUpperBound  'pkub' uint32  an upper bound on any packet's size in this stream,
//                                       also after an encoder change: the largest frame any
//                                       supported header can state (kLargestFrameLength)
//   kParserMaximumPacketSize     'psze' uint32  the largest packet seen so far
//   kParserMagicCookieData       'mgic' bytes   none for MPEG audio and ADTS (kStatusPropertyUnavailable)
//   kParserDataOffset            'doff' int64   bytes before the first frame
//   kParserAudioDataByteCount    'bcnt' uint64  not known for a live stream (kStatusPropertyUnavailable)
#include "platform/audio/AudioTypes.h"

#include <memory>

namespace platform::audio {

constexpr uint32_t kParserReadyToProducePackets = fourCC("redy");
constexpr uint32_t kParserDataFormat = fourCC("dfmt");
constexpr uint32_t kParserFormatList = fourCC("flst");
constexpr uint32_t kParserPacketSizeUpperBound = fourCC("pkub");
constexpr uint32_t kParserMaximumPacketSize = fourCC("psze");
constexpr uint32_t kParserMagicCookieData = fourCC("mgic");
constexpr uint32_t kParserDataOffset = fourCC("doff");
constexpr uint32_t kParserAudioDataByteCount = fourCC("bcnt");

// parseBytes flag: the bytes do not follow on from the previous call.
constexpr uint32_t kParseFlagDiscontinuity = 1;

class AudioFileStream {
public:
    using PropertyListener = void (*)(void* clientData, AudioFileStream* stream, uint32_t propertyID,
                                      uint32_t* ioFlags);
    // descriptions is nullptr when the packets come without descriptions (constant bit rate).
    using PacketsListener = void (*)(void* clientData, uint32_t numberBytes, uint32_t numberPackets,
                                     const void* inputData, const PacketDescription* descriptions);

    // Opens a parser. The hint names the likely file type; the parser also recognises the other
    // supported framings by their headers. Unsupported hints ('WAVE', 'AIFF', 'm4af', 'mp4f',
    // 'caff') still open and are treated like 'MPG3'.
    static Status open(void* clientData, PropertyListener propertyListener, PacketsListener packetsListener,
                       uint32_t fileTypeHint, std::unique_ptr<AudioFileStream>* outStream);

    virtual ~AudioFileStream() = default;

    // Parses bytes; listeners are called from inside. Fails (non-zero) only when the stream
    // cannot be audio of the supported kinds at all, which a live stream of garbage is not:
    // garbage is skipped, so a parser fed only garbage answers 0 and produces no packets.
    virtual Status parseBytes(uint32_t dataByteSize, const void* data, uint32_t flags) = 0;
    virtual Status getPropertyInfo(uint32_t propertyID, uint32_t* outDataSize, bool* outWritable) = 0;
    virtual Status getProperty(uint32_t propertyID, uint32_t* ioDataSize, void* outData) = 0;
    // Closes the parser; the owner then destroys the object. No listener runs afterwards.
    virtual Status close() = 0;
};

} // namespace platform::audio
