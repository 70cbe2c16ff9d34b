// The MPEG audio and ADTS frame parser, fed one input in pieces of the sizes the input chooses,
// with an occasional discontinuity. Every packet it hands on must lie inside the bytes handed
// over, start with a frame sync and fit the upper bound the parser announced.
#include "FuzzCheck.h"

#include "platform/audio/AudioFileStream.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

using namespace platform::audio;

namespace {

struct Client {
    AudioFileStream* stream = nullptr;
};

void onProperty(void*, AudioFileStream*, uint32_t, uint32_t*) {}

void onPackets(void* clientData, uint32_t numberBytes, uint32_t numberPackets, const void* inputData,
               const PacketDescription* descriptions) {
    auto* client = static_cast<Client*>(clientData);
    const auto* bytes = static_cast<const uint8_t*>(inputData);
    FUZZ_CHECK(descriptions != nullptr || numberPackets == 0);
    uint32_t bound = 0;
    uint32_t size = sizeof bound;
    const bool haveBound = client->stream->getProperty(kParserPacketSizeUpperBound, &size, &bound) == kNoErr;
    for (uint32_t i = 0; i < numberPackets; ++i) {
        const PacketDescription& d = descriptions[i];
        FUZZ_CHECK(d.startOffset >= 0);
        FUZZ_CHECK(uint64_t(d.startOffset) + d.dataByteSize <= numberBytes);
        FUZZ_CHECK(d.dataByteSize >= 4);
        FUZZ_CHECK(bytes[d.startOffset] == 0xFF);
        FUZZ_CHECK(haveBound && d.dataByteSize <= bound);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint32_t hint = input.ConsumeBool() ? kFileTypeAAC_ADTS : kFileTypeMP3;
    uint32_t pieces = input.ConsumeIntegral<uint32_t>(); // piece sizes and discontinuities
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

    Client client;
    std::unique_ptr<AudioFileStream> stream;
    FUZZ_CHECK(AudioFileStream::open(&client, onProperty, onPackets, hint, &stream) == kNoErr);
    client.stream = stream.get();
    size_t at = 0;
    while (at < bytes.size()) {
        pieces = pieces * 1664525u + 1013904223u;
        const size_t n = std::min(bytes.size() - at, size_t(1 + (pieces >> 8) % 4096));
        const uint32_t flags = (pieces >> 28) == 0 ? kParseFlagDiscontinuity : 0;
        FUZZ_CHECK(stream->parseBytes(uint32_t(n), bytes.data() + at, flags) == kNoErr);
        at += n;
    }
    stream->close();
    return 0;
}
