/*
 * Runs a stream parser over a byte buffer and records what it reports, then reads the final packet
 * size bounds; it also reads test files and works out how packets would be grouped into buffers.
 * parse owns a Recorder whose address is the client data for both callbacks. onProperty copies the
 * format, format list and data offset as each is announced, and onPackets copies every described
 * packet out of the parser's input. The stream pointer is stored in the Recorder after open, so
 * the callbacks can use it only once parsing starts.
 */
#include "AudioTestSupport.h"

#include <fstream>
#include <iterator>
#include <memory>

using namespace platform::audio;

namespace audiotest {

std::string testAudioPath(const std::string& name) {
    return std::string(CORVANE_TEST_AUDIO_DIR) + "/" + name;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, because the stream fails and the two
    // iterators compare equal at once.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

struct Recorder {
    ParseResult result;
    AudioFileStream* stream = nullptr;
};

void onProperty(void* clientData, AudioFileStream* stream, uint32_t propertyID, uint32_t*) {
    auto* r = static_cast<Recorder*>(clientData);
    r->result.notifications.push_back(propertyID);
    if (propertyID == kParserDataFormat) {
        uint32_t size = sizeof(StreamFormat);
        stream->getProperty(kParserDataFormat, &size, &r->result.format);
    } else if (propertyID == kParserFormatList) {
        uint32_t size = 0;
        bool writable = false;
        if (stream->getPropertyInfo(kParserFormatList, &size, &writable) == kNoErr) {
            // The size from getPropertyInfo is in bytes, so dividing by the item size gives the
            // number of entries to make room for before the copy.
            r->result.formatList.resize(size / sizeof(FormatListItem));
            stream->getProperty(kParserFormatList, &size, r->result.formatList.data());
        }
    } else if (propertyID == kParserDataOffset) {
        // Eight bytes matches the int64_t dataOffset it is written into.
        uint32_t size = 8;
        stream->getProperty(kParserDataOffset, &size, &r->result.dataOffset);
    }
}

void onPackets(void* clientData, uint32_t numberBytes, uint32_t numberPackets, const void* inputData,
               const PacketDescription* descriptions) {
    auto* r = static_cast<Recorder*>(clientData);
    // Packets are only appended below, so an empty list means none has been kept yet; the bound is
    // read at the first call that could add one, and read again if earlier calls kept nothing.
    if (r->result.packets.empty()) {
        uint32_t size = 4;
        r->stream->getProperty(kParserPacketSizeUpperBound, &size, &r->result.upperBoundAtFirstPackets);
    }
    // Without descriptions the data cannot be split into packets, so the call only records that
    // and keeps nothing.
    if (!descriptions) {
        r->result.allWithDescriptions = false;
        return;
    }
    auto bytes = static_cast<const uint8_t*>(inputData);
    for (uint32_t i = 0; i < numberPackets; ++i) {
        const PacketDescription& d = descriptions[i];
        // A packet is kept only if it lies wholly inside the numberBytes handed in, and widening
        // to 64 bits keeps the sum from wrapping. For example, offset 100 and size 50 with
        // numberBytes 120 is skipped.
        if (d.startOffset < 0 || uint64_t(d.startOffset) + d.dataByteSize > numberBytes) {
            r->result.descriptionsInBounds = false;
            continue;
        }
        r->result.packets.emplace_back(bytes + d.startOffset, bytes + d.startOffset + d.dataByteSize);
    }
}

} // namespace

ParseResult parse(const std::vector<uint8_t>& bytes, size_t chunkSize) {
    Recorder recorder;
    std::unique_ptr<AudioFileStream> stream;
    AudioFileStream::open(&recorder, onProperty, onPackets, kFileTypeMP3, &stream);
    recorder.stream = stream.get();
    // A chunk size of 0 means one call with the whole buffer. For example, 10 bytes in chunks of 4
    // give calls of 4, 4 and 2 bytes.
    const size_t step = chunkSize == 0 ? bytes.size() : chunkSize;
    for (size_t at = 0; at < bytes.size(); at += step) {
        const size_t n = std::min(step, bytes.size() - at);
        stream->parseBytes(uint32_t(n), bytes.data() + at, 0);
    }
    // size is passed by pointer, so it is set to 4 again before the second read.
    uint32_t size = 4;
    stream->getProperty(kParserPacketSizeUpperBound, &size, &recorder.result.upperBound);
    size = 4;
    stream->getProperty(kParserMaximumPacketSize, &size, &recorder.result.maximumPacketSize);
    // The Recorder lives on this stack frame, so the stream is closed before the result is copied
    // out and the frame goes.
    stream->close();
    return recorder.result;
}

std::vector<size_t> packIntoBuffers(const std::vector<std::vector<uint8_t>>& packets, uint32_t bufferSize,
                                    size_t maxPackets) {
    std::vector<size_t> counts;
    size_t filled = 0;
    size_t count = 0;
    for (const auto& p : packets) {
        // A buffer is closed when the next packet would overflow it or when it already holds
        // maxPackets, but never while it is empty, so a packet larger than bufferSize still gets a
        // buffer of its own. For example, sizes 3, 3, 3 with bufferSize 7 give counts {2, 1}.
        if ((filled + p.size() > bufferSize || count >= maxPackets) && count > 0) {
            counts.push_back(count);
            filled = 0;
            count = 0;
        }
        filled += p.size();
        ++count;
    }
    if (count > 0) {
        counts.push_back(count);
    }
    return counts;
}

} // namespace audiotest
