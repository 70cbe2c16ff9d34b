/*
 * Decodes and checks the headers of MPEG audio Layer II/III and ADTS AAC frames, measures ID3v2
 * tags, and finds Xing, Info or VBRI tags inside a Layer III frame. parseFrameHeader() checks the
 * sync word, tells ADTS from MPEG by the layer bits and hands the bytes to parseMpeg() or
 * parseAdts(). Both reject reserved or unsupported field values, so stray sync bytes are less
 * often taken for a frame. The caller's header is filled only on success, and needMore is set when
 * the bytes so far could still begin a valid header.
 */
#include "platform/audio/FrameHeader.h"

#include <cstring>

namespace platform::audio {
namespace {

// Bit rates in kbit/s by index; index 0 ("free format") and 15 are not accepted.
constexpr int kMpeg1Layer2[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr int kMpeg1Layer3[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kMpeg2Layer23[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kMpegRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};

// The version codes are 10, 20 and 25 (MPEG-1, 2 and 2.5); MPEG-2 and 2.5 share one table for both
// layers.
const int* bitRateTable(int version, int layer) {
    if (version == 10) {
        return layer == 2 ? kMpeg1Layer2 : kMpeg1Layer3;
    }
    return kMpeg2Layer23;
}

int rateRow(int version) {
    return version == 10 ? 0 : version == 20 ? 1 : 2;
}

// Bytes per frame slot: Layer III of MPEG-2/2.5 carries half the samples of MPEG-1.
uint32_t lengthFor(int version, int layer, int bitRate, int sampleRate, bool padding) {
    // Worked example: MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 144 × 128000 / 44100 = 417
    // after truncation, or 418 with padding.
    const uint32_t factor = (layer == 3 && version != 10) ? 72 : 144;
    return uint32_t(uint64_t(factor) * uint64_t(bitRate) / uint64_t(sampleRate)) + (padding ? 1 : 0);
}

bool parseMpeg(const uint8_t* p, FrameHeader* h) {
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    if (versionBits == 1 || layerBits == 0 || layerBits == 3) { // reserved version; Layer I unsupported
        return false;
    }
    const int version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    const int layer = layerBits == 2 ? 2 : 3;
    const int bitRateIndex = (p[2] >> 4) & 15;
    const int rateIndex = (p[2] >> 2) & 3;
    if (bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3 || (p[3] & 3) == 2) {
        return false; // free format, bad rate, reserved rate, reserved emphasis
    }
    const int channelMode = (p[3] >> 6) & 3;
    const int kbps = bitRateTable(version, layer)[bitRateIndex];
    if (version == 10 && layer == 2) {
        // MPEG-1 Layer II forbids some rate/mode pairs; rejecting them avoids false syncs.
        const bool mono = channelMode == 3;
        if (mono && kbps >= 224) {
            return false;
        }
        if (!mono && (kbps == 32 || kbps == 48 || kbps == 56 || kbps == 80)) {
            return false;
        }
    }
    h->kind = FrameKind::MPEG;
    h->version = version;
    h->layer = layer;
    h->hasCRC = (p[1] & 1) == 0;
    h->bitRateIndex = bitRateIndex;
    h->bitRate = kbps * 1000;
    h->sampleRateIndex = rateIndex;
    h->sampleRate = kMpegRates[rateRow(version)][rateIndex];
    h->padding = (p[2] >> 1) & 1;
    h->channelMode = channelMode;
    h->channels = channelMode == 3 ? 1 : 2;
    h->samplesPerFrame = (layer == 3 && version != 10) ? 576 : 1152;
    h->frameLength = lengthFor(version, layer, h->bitRate, h->sampleRate, h->padding);
    h->headerLength = h->hasCRC ? 6 : 4;
    // A header whose computed length does not exceed its own header bytes is refused, so an
    // accepted frame always carries bytes past its header.
    return h->frameLength > h->headerLength;
}

bool parseAdts(const uint8_t* p, size_t avail, FrameHeader* h, bool* needMore) {
    if (avail < 7) {
        if (needMore) {
            *needMore = true;
        }
        return false;
    }
    const int rateIndex = (p[2] >> 2) & 15;
    const int channelConfig = ((p[2] & 1) << 2) | (p[3] >> 6);
    // The 13-bit length spans the low 2 bits of p[3], all of p[4] and the top 3 bits of p[5], and
    // it counts the header too.
    const uint32_t frameLength = (uint32_t(p[3] & 3) << 11) | (uint32_t(p[4]) << 3) | (p[5] >> 5);
    const bool hasCRC = (p[1] & 1) == 0;
    const uint32_t headerLength = hasCRC ? 9 : 7;
    // Object type 4 (profile 3) is reserved in ADTS; channel configuration 0 needs an in-band
    // element list that live streams do not use, and gives no channel count up front.
    const int profile = p[2] >> 6;
    if (rateIndex > 12 || channelConfig == 0 || profile == 3 || frameLength <= headerLength) {
        return false;
    }
    h->kind = FrameKind::ADTS;
    // A set ID bit means MPEG-2 and a clear one MPEG-4. The profile field is the object type minus
    // 1, so profile 1 gives object type 2.
    h->version = (p[1] & 8) ? 2 : 4;
    h->layer = 0;
    h->hasCRC = hasCRC;
    h->sampleRateIndex = rateIndex;
    h->sampleRate = kAdtsRates[rateIndex];
    h->channelConfig = channelConfig;
    h->channels = channelConfig == 7 ? 8 : channelConfig;
    h->aacObjectType = profile + 1;
    h->rawDataBlocks = (p[6] & 3) + 1;
    h->samplesPerFrame = 1024;
    h->frameLength = frameLength;
    h->headerLength = headerLength;
    return true;
}

} // namespace

bool parseFrameHeader(const uint8_t* p, size_t avail, FrameHeader* out, bool* needMore) {
    if (needMore) {
        *needMore = false;
    }
    if (avail < 2) {
        if (needMore) {
            *needMore = avail == 0 || p[0] == 0xFF;
        }
        return false;
    }
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return false;
    }
    // ADTS has the 12-bit sync and a layer field of 0, which MPEG audio reserves.
    const bool adts = (p[1] & 0xF6) == 0xF0;
    if (!adts && avail < kMinHeaderBytes) {
        if (needMore) {
            *needMore = true;
        }
        return false;
    }
    FrameHeader h;
    const bool ok = adts ? parseAdts(p, avail, &h, needMore) : parseMpeg(p, &h);
    if (ok) {
        *out = h;
    }
    return ok;
}

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    // Bit rate and padding are not compared, so variable-bit-rate frames still match. For MPEG
    // only mono versus non-mono matters, so stereo and joint stereo may alternate.
    if (a.kind != b.kind || a.version != b.version || a.sampleRateIndex != b.sampleRateIndex) {
        return false;
    }
    if (a.kind == FrameKind::MPEG) {
        return a.layer == b.layer && (a.channelMode == 3) == (b.channelMode == 3);
    }
    return a.aacObjectType == b.aacObjectType && a.channelConfig == b.channelConfig;
}

int topMpegBitRate(const FrameHeader& h) {
    return bitRateTable(h.version, h.layer)[14] * 1000;
}

uint32_t mpegFrameLengthAt(const FrameHeader& h, int bitRate) {
    // Counting the padding makes this an upper bound: for MPEG-1 Layer III at 32000 Hz it is 144 ×
    // 320000 / 32000 + 1 = 1441 bytes.
    return lengthFor(h.version, h.layer, bitRate, h.sampleRate, true);
}

uint32_t largestMpegFrameLength(const FrameHeader& h) {
    return mpegFrameLengthAt(h, topMpegBitRate(h));
}

MpegTag mpegTag(const FrameHeader& h, const uint8_t* frame, size_t frameBytes) {
    if (h.kind != FrameKind::MPEG || h.layer != 3) {
        return MpegTag::None;
    }
    // The Xing tag follows the side information, whose size depends on version and channels.
    size_t sideInfo = h.version == 10 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    const size_t xing = 4 + (h.hasCRC ? 2 : 0) + sideInfo;
    if (xing + 4 <= frameBytes && std::memcmp(frame + xing, "Xing", 4) == 0) {
        return MpegTag::Xing;
    }
    if (xing + 4 <= frameBytes && std::memcmp(frame + xing, "Info", 4) == 0) {
        return MpegTag::Info;
    }
    const size_t vbri = 4 + 32;
    if (vbri + 4 <= frameBytes && std::memcmp(frame + vbri, "VBRI", 4) == 0) {
        return MpegTag::VBRI;
    }
    return MpegTag::None;
}

uint32_t id3v2TagLength(const uint8_t* p, size_t avail, bool* needMore) {
    *needMore = false;
    static const uint8_t kTag[3] = {'I', 'D', '3'};
    // With fewer than 3 bytes only those present are compared, so an "I" or "ID" at the end of the
    // input asks for more instead of being rejected.
    const size_t prefix = avail < 3 ? avail : 3;
    if (std::memcmp(p, kTag, prefix) != 0) {
        return 0;
    }
    if (avail < 10) {
        // Could still be a tag: wait for its header (the version bytes and flags checked below).
        *needMore = true;
        return 0;
    }
    // A version byte of 0xFF, or a size byte with its top bit set, means this is not a tag: the
    // answer is 0 with needMore false.
    if (p[3] == 0xFF || p[4] == 0xFF || (p[6] | p[7] | p[8] | p[9]) & 0x80) {
        return 0;
    }
    // The size is four 7-bit groups: the bytes 0, 0, 2, 1 give 2 × 128 + 1 = 257, which makes 267
    // bytes with the header and 277 with a footer.
    const uint32_t size = (uint32_t(p[6]) << 21) | (uint32_t(p[7]) << 14) | (uint32_t(p[8]) << 7) | p[9];
    const bool footer = (p[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

} // namespace platform::audio
