#include "platform/audio/FrameStreamParser.h"

#include "platform/audio/AacProbe.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {
namespace {

constexpr uint32_t kChannelLayoutMono = (100u << 16) | 1;
constexpr uint32_t kChannelLayoutStereo = (101u << 16) | 2;

uint32_t layoutFor(uint32_t channels) {
    return channels == 1 ? kChannelLayoutMono : channels == 2 ? kChannelLayoutStereo : 0;
}

template <typename T> Status copyOut(const T& value, uint32_t* ioDataSize, void* outData) {
    if (!ioDataSize || !outData) {
        return kStatusInvalidParameter;
    }
    if (*ioDataSize < sizeof(T)) {
        return kStatusBadPropertySize;
    }
    std::memcpy(outData, &value, sizeof(T));
    *ioDataSize = sizeof(T);
    return kNoErr;
}

} // namespace

Status AudioFileStream::open(void* clientData, PropertyListener propertyListener,
                             PacketsListener packetsListener, uint32_t /*fileTypeHint*/,
                             std::unique_ptr<AudioFileStream>* outStream) {
    // The hint does not matter: MPEG audio and ADTS headers tell themselves apart, and the
    // container types we do not parse are read as MPEG audio.
    if (!outStream || !propertyListener || !packetsListener) {
        return kStatusInvalidParameter;
    }
    *outStream = std::make_unique<FrameStreamParser>(clientData, propertyListener, packetsListener);
    return kNoErr;
}

FrameStreamParser::FrameStreamParser(void* clientData, PropertyListener propertyListener,
                                     PacketsListener packetsListener)
    : clientData_(clientData), propertyListener_(propertyListener), packetsListener_(packetsListener) {}

Status FrameStreamParser::parseBytes(uint32_t dataByteSize, const void* data, uint32_t flags) {
    if (closed_) {
        return kStatusInvalidParameter;
    }
    if (dataByteSize > 0 && !data) {
        return kStatusInvalidParameter;
    }
    if (flags & kParseFlagDiscontinuity) {
        // What we held does not continue into these bytes: drop it and look for a frame again.
        pendingStart_ += pending_.size();
        pending_.clear();
        skip_ = 0;
        inSync_ = false;
    }
    auto bytes = static_cast<const uint8_t*>(data);
    uint32_t size = dataByteSize;
    if (skip_ > 0 && pending_.empty()) {
        // The rest of an ID3v2 tag need not be copied.
        const uint32_t n = uint32_t(std::min<uint64_t>(skip_, size));
        skip_ -= n;
        bytes += n;
        size -= n;
        pendingStart_ += n;
    }
    pending_.insert(pending_.end(), bytes, bytes + size);
    scan();
    if (!closed_) {
        deliverPackets();
    }
    return kNoErr;
}

void FrameStreamParser::scan() {
    size_t pos = 0;
    while (!closed_ && pos < pending_.size()) {
        const uint8_t* p = pending_.data() + pos;
        const size_t avail = pending_.size() - pos;
        if (skip_ > 0) {
            const size_t n = size_t(std::min<uint64_t>(skip_, avail));
            skip_ -= n;
            pos += n;
            inSync_ = false;
            continue;
        }
        FrameHeader h;
        bool needMore = false;
        bool ok = parseFrameHeader(p, avail, &h, &needMore);
        bool relock = false;
        if (ok && locked_ && !sameStream(first_, h)) {
            // Another format: an encoder that restarted with other settings, or a sync pattern
            // inside other bytes. Taken only when a run of frames of the new format follows.
            const Run run = runFollows(p, avail, h);
            if (run == Run::NeedMore) {
                break;
            }
            ok = run == Run::Yes;
            relock = ok;
        }
        if (!ok) {
            if (needMore) {
                break; // maybe the start of a header: wait for its other bytes
            }
            bool tagNeedsMore = false;
            if (const uint32_t tag = id3v2TagLength(p, avail, &tagNeedsMore)) {
                skip_ = tag;
                continue;
            }
            if (tagNeedsMore) {
                break;
            }
            ++pos; // not audio
            inSync_ = false;
            continue;
        }
        if (avail < h.frameLength) {
            break; // the rest of the frame comes with the next call
        }
        const size_t after = avail - h.frameLength;
        FrameHeader next;
        bool haveNext = false;
        bool confirmed = false;
        if (after == 0) {
            // The bytes end with this frame: take it only when it continues an accepted frame.
            if (!(locked_ && inSync_)) {
                break;
            }
            confirmed = true;
        } else {
            bool nextNeedsMore = false;
            haveNext =
                parseFrameHeader(p + h.frameLength, after, &next, &nextNeedsMore) && sameStream(h, next);
            if (!haveNext && nextNeedsMore) {
                break;
            }
            confirmed = haveNext;
        }
        if (!confirmed) {
            ++pos; // a sync pattern inside other bytes
            inSync_ = false;
            continue;
        }
        // An encoder's Xing/Info/VBRI frame carries no audio (decoded, it is a frame of silence).
        const bool tagFrame = h.kind == FrameKind::MPEG && mpegTag(h, p, h.frameLength) != MpegTag::None;
        if (!locked_) {
            dataOffset_ = int64_t(pendingStart_ + pos + (tagFrame ? h.frameLength : 0));
            lock(h, p, true);
            if (closed_) {
                return;
            }
        } else if (relock) {
            lock(h, p, false);
        }
        if (!tagFrame) {
            addPacket(h, pending_.data() + pos);
        }
        pos += h.frameLength;
        inSync_ = true;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::min(pos, pending_.size()));
    pendingStart_ += pos;
}

FrameStreamParser::Run FrameStreamParser::runFollows(const uint8_t* p, size_t avail, const FrameHeader& h) const {
    size_t offset = 0;
    FrameHeader frame = h;
    for (int i = 1; i < kRelockRun; ++i) {
        offset += frame.frameLength;
        if (offset >= avail) {
            return Run::NeedMore;
        }
        bool needMore = false;
        FrameHeader next;
        if (!parseFrameHeader(p + offset, avail - offset, &next, &needMore)) {
            return needMore ? Run::NeedMore : Run::No;
        }
        if (!sameStream(h, next)) {
            return Run::No;
        }
        frame = next;
    }
    return Run::Yes;
}

void FrameStreamParser::lock(const FrameHeader& h, const uint8_t* frame, bool first) {
    locked_ = true;
    first_ = h;
    format_ = {};
    format_.sampleRate = h.sampleRate;
    format_.channelsPerFrame = uint32_t(h.channels);
    format_.framesPerPacket = uint32_t(h.samplesPerFrame);
    if (h.kind == FrameKind::MPEG) {
        format_.formatID = h.layer == 3 ? kFormatMPEGLayer3 : kFormatMPEGLayer2;
    } else {
        format_.formatID = kFormatMPEG4AAC;
        format_.formatFlags = uint32_t(h.aacObjectType);
    }
    if (h.kind == FrameKind::ADTS) {
        lockFrame_.assign(frame, frame + h.frameLength);
    }
    formatListPending_ = true;
    if (!first) {
        // The stream goes on in the new format; the listener learnt the stream's format once,
        // and the queue's decoder follows the frames' own headers.
        return;
    }
    notify(kParserDataFormat);
    if (h.kind == FrameKind::ADTS && !closed_) {
        notify(kParserFormatList);
    }
    if (!closed_) {
        notify(kParserDataOffset);
    }
    if (!closed_) {
        notify(kParserReadyToProducePackets);
    }
}

void FrameStreamParser::buildFormatList() {
    if (!formatListPending_) {
        return;
    }
    formatListPending_ = false;
    formatList_.clear();
    const FrameHeader& h = first_;
    if (h.kind == FrameKind::MPEG) {
        formatList_.push_back({format_, layoutFor(format_.channelsPerFrame)});
    } else {
        AacExtensions ext;
        probeAacExtensions(lockFrame_.data(), lockFrame_.size(), h.sampleRate, h.channels, &ext);
        // Richest first: HE-AAC v2 (SBR + PS, always stereo out), HE-AAC (SBR), then the core.
        if (ext.sbr) {
            StreamFormat he = format_;
            he.sampleRate = 2.0 * h.sampleRate;
            he.framesPerPacket = 2048;
            if (ext.ps) {
                StreamFormat v2 = he;
                v2.formatID = kFormatMPEG4AAC_HE_V2;
                v2.formatFlags = 29; // object type of parametric stereo
                v2.channelsPerFrame = 2;
                formatList_.push_back({v2, kChannelLayoutStereo});
            }
            he.formatID = kFormatMPEG4AAC_HE;
            he.formatFlags = 5; // object type of SBR
            formatList_.push_back({he, layoutFor(he.channelsPerFrame)});
        }
        formatList_.push_back({format_, layoutFor(format_.channelsPerFrame)});
    }
}

void FrameStreamParser::addPacket(const FrameHeader& h, const uint8_t* frame) {
    PacketDescription d;
    d.startOffset = int64_t(outBytes_.size());
    d.dataByteSize = h.frameLength;
    d.variableFramesInPacket =
        h.kind == FrameKind::ADTS && h.rawDataBlocks > 1 ? uint32_t(1024 * h.rawDataBlocks) : 0;
    outBytes_.insert(outBytes_.end(), frame, frame + h.frameLength);
    outDescs_.push_back(d);
    maxPacket_ = std::max(maxPacket_, h.frameLength);
}

void FrameStreamParser::notify(uint32_t propertyID) {
    uint32_t flags = 0;
    propertyListener_(clientData_, this, propertyID, &flags);
}

void FrameStreamParser::deliverPackets() {
    if (outDescs_.empty()) {
        return;
    }
    // Moved out first: a listener may close the parser, and the next call starts afresh.
    std::vector<uint8_t> bytes;
    std::vector<PacketDescription> descs;
    bytes.swap(outBytes_);
    descs.swap(outDescs_);
    packetsListener_(clientData_, uint32_t(bytes.size()), uint32_t(descs.size()), bytes.data(), descs.data());
    bytes.clear();
    descs.clear();
    if (outBytes_.empty()) { // keep the capacity for the next call
        bytes.swap(outBytes_);
        descs.swap(outDescs_);
    }
}

// The packet size bound sets the size of the engine's queue buffers, once, and a packet larger
// than a buffer stops the engine. So it must hold for every frame the stream can still send, and
// a live stream can change encoder mid-stream (another MPEG version, layer or sample rate, or
// AAC in place of MP3): the only bound that holds for the stream's whole life is the largest
// frame any header we accept can state, the 13-bit frame length of ADTS (MPEG audio frames stop
// at 2881 bytes, MPEG-2.5 Layer II at 160 kbit/s and 8 kHz). How long a listener waits before
// hearing anything is not decided here: the engine hands a buffer on once it holds a fixed
// duration of audio, however much room is left in it.
uint32_t FrameStreamParser::packetSizeUpperBound() const {
    return std::max(kLargestFrameLength, maxPacket_);
}

Status FrameStreamParser::getPropertyInfo(uint32_t propertyID, uint32_t* outDataSize, bool* outWritable) {
    uint32_t size = 0;
    switch (propertyID) {
    case kParserReadyToProducePackets:
    case kParserPacketSizeUpperBound:
    case kParserMaximumPacketSize:
        size = 4;
        break;
    case kParserDataFormat:
        size = sizeof(StreamFormat);
        break;
    case kParserDataOffset:
        size = 8;
        break;
    case kParserFormatList:
        if (!locked_) {
            return kStatusPropertyUnavailable;
        }
        buildFormatList();
        size = uint32_t(formatList_.size() * sizeof(FormatListItem));
        break;
    case kParserMagicCookieData:
    case kParserAudioDataByteCount:
        return kStatusPropertyUnavailable;
    default:
        return kStatusUnsupportedProperty;
    }
    if (outDataSize) {
        *outDataSize = size;
    }
    if (outWritable) {
        *outWritable = false;
    }
    return kNoErr;
}

Status FrameStreamParser::getProperty(uint32_t propertyID, uint32_t* ioDataSize, void* outData) {
    switch (propertyID) {
    case kParserReadyToProducePackets:
        return copyOut(uint32_t(locked_ ? 1 : 0), ioDataSize, outData);
    case kParserMagicCookieData:
    case kParserAudioDataByteCount:
        return kStatusPropertyUnavailable;
    case kParserDataFormat:
    case kParserFormatList:
    case kParserPacketSizeUpperBound:
    case kParserMaximumPacketSize:
    case kParserDataOffset:
        break;
    default:
        return kStatusUnsupportedProperty;
    }
    if (!locked_) {
        return kStatusPropertyUnavailable;
    }
    switch (propertyID) {
    case kParserDataFormat:
        return copyOut(format_, ioDataSize, outData);
    case kParserPacketSizeUpperBound:
        return copyOut(packetSizeUpperBound(), ioDataSize, outData);
    case kParserMaximumPacketSize:
        return copyOut(maxPacket_, ioDataSize, outData);
    case kParserDataOffset:
        return copyOut(dataOffset_, ioDataSize, outData);
    default: { // format list
        buildFormatList();
        const uint32_t size = uint32_t(formatList_.size() * sizeof(FormatListItem));
        if (!ioDataSize || !outData) {
            return kStatusInvalidParameter;
        }
        if (*ioDataSize < size) {
            return kStatusBadPropertySize;
        }
        std::memcpy(outData, formatList_.data(), size);
        *ioDataSize = size;
        return kNoErr;
    }
    }
}

Status FrameStreamParser::close() {
    closed_ = true;
    pending_.clear();
    outBytes_.clear();
    outDescs_.clear();
    return kNoErr;
}

} // namespace platform::audio
