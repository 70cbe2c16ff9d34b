#pragma once
// Helpers for the audio tests: test files, a parser run that records everything it reports, and
// the engine's way of packing packets into queue buffers.
#include "platform/audio/AudioFileStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

std::string testAudioPath(const std::string& name);
std::vector<uint8_t> readFile(const std::string& path);

struct ParseResult {
    std::vector<uint32_t> notifications;
    std::vector<std::vector<uint8_t>> packets;
    bool allWithDescriptions = true;
    bool descriptionsInBounds = true;
    platform::audio::StreamFormat format{};
    std::vector<platform::audio::FormatListItem> formatList;
    int64_t dataOffset = -1;
    uint32_t upperBoundAtFirstPackets = 0; // 'pkub' read when the first packets arrive
    uint32_t upperBound = 0;               // 'pkub' read at the end
    uint32_t maximumPacketSize = 0;        // 'psze' read at the end
};

// Parses bytes in pieces of chunkSize (0: all at once).
ParseResult parse(const std::vector<uint8_t>& bytes, size_t chunkSize = 0);

// Packs packets as the engine does: a buffer of bufferSize bytes is handed on when the next packet
// does not fit or when it holds maxPackets packets. Answers the packet counts of the buffers.
std::vector<size_t> packIntoBuffers(const std::vector<std::vector<uint8_t>>& packets, uint32_t bufferSize,
                                    size_t maxPackets = SIZE_MAX);

} // namespace audiotest
