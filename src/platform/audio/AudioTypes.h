#pragma once
// Shared types of the audio layer: status codes, four-character codes, stream formats and
// packet descriptions, with the byte layouts that property reads copy out.
#include <cstdint>

namespace platform::audio {

// 0 means success; failures are four-character codes (or small negative numbers).
using Status = int32_t;

constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

constexpr Status kNoErr = 0;
constexpr Status kStatusUnspecified = Status(fourCC("wht?"));
constexpr Status kStatusUnsupportedFileType = Status(fourCC("typ?"));
constexpr Status kStatusUnsupportedDataFormat = Status(fourCC("fmt?"));
constexpr Status kStatusUnsupportedProperty = Status(fourCC("pty?"));
constexpr Status kStatusBadPropertySize = Status(fourCC("!siz"));
constexpr Status kStatusPropertyUnavailable = Status(fourCC("unav")); // not known (yet) for this stream
constexpr Status kStatusInvalidParameter = Status(-50);
constexpr Status kStatusInvalidBuffer = Status(fourCC("abuf"));      // buffer not of this queue
constexpr Status kStatusQueueStopped = Status(fourCC("stop"));       // current time of a stopped queue
constexpr Status kStatusQueueDisposed = Status(fourCC("disp"));
constexpr Status kStatusOutputRefused = Status(fourCC("!pla"));      // the audio session refuses output
constexpr Status kStatusSinkFailed = Status(fourCC("sink"));

// Format identifiers (StreamFormat::formatID).
constexpr uint32_t kFormatLinearPCM = fourCC("lpcm");
constexpr uint32_t kFormatMPEGLayer2 = fourCC(".mp2");
constexpr uint32_t kFormatMPEGLayer3 = fourCC(".mp3");
constexpr uint32_t kFormatMPEG4AAC = fourCC("aac ");
constexpr uint32_t kFormatMPEG4AAC_HE = fourCC("aach");
constexpr uint32_t kFormatMPEG4AAC_HE_V2 = fourCC("aacp");

// File-type hints given to the parser when it is opened.
constexpr uint32_t kFileTypeMP3 = fourCC("MPG3");
constexpr uint32_t kFileTypeWAVE = fourCC("WAVE");
constexpr uint32_t kFileTypeAIFF = fourCC("AIFF");
constexpr uint32_t kFileTypeM4A = fourCC("m4af");
constexpr uint32_t kFileTypeMPEG4 = fourCC("mp4f");
constexpr uint32_t kFileTypeCAF = fourCC("caff");
constexpr uint32_t kFileTypeAAC_ADTS = fourCC("adts");

// A stream's format: 40 bytes, the layout that the 'dfmt' property read copies out.
struct StreamFormat {
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;   // 0 for variable-size packets
    uint32_t framesPerPacket = 0;  // samples per channel in one packet (1152 for MPEG-1 Layer III)
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(StreamFormat) == 40);

// One item of the 'flst' format list: 44 bytes, packed.
#pragma pack(push, 4)
struct FormatListItem {
    StreamFormat format;
    uint32_t channelLayoutTag = 0;
};
#pragma pack(pop)
static_assert(sizeof(FormatListItem) == 44);

// Where one packet lies in a block of packet bytes: 16 bytes.
struct PacketDescription {
    int64_t startOffset = 0;
    uint32_t variableFramesInPacket = 0;
    uint32_t dataByteSize = 0;
};
static_assert(sizeof(PacketDescription) == 16);

// One channel's level as the queue's 'aqmv' property reports it: linear, 0 = silence, 1 = full scale.
struct LevelMeterState {
    float averagePower = 0;
    float peakPower = 0;
};
static_assert(sizeof(LevelMeterState) == 8);

} // namespace platform::audio
