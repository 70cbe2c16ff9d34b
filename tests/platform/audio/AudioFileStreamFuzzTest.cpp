// Random and damaged input to the parser for a bounded number of rounds. Under the sanitizer build
// this finds reads outside the buffers; here it also checks what the parser reports stays sane.
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform::audio;

namespace {

// State shared with onPackets through the client pointer. stream must be set before the first
// parseBytes because the listener queries it. sane only ever goes from true to false, and largest
// is the biggest packet seen in the whole round.
struct FuzzState {
    AudioFileStream* stream = nullptr;
    bool sane = true;
    uint32_t largest = 0;
};

// Marks the round as not sane if any packet lies outside the bytes handed over, is under 4 bytes
// or does not start with 0xFF. It then requires the stream's packet-size upper bound to cover the
// largest packet seen so far in the round, not only in this call.
void onPackets(void* clientData, uint32_t numberBytes, uint32_t numberPackets, const void* inputData,
               const PacketDescription* descriptions) {
    auto* s = static_cast<FuzzState*>(clientData);
    auto bytes = static_cast<const uint8_t*>(inputData);
    for (uint32_t i = 0; i < numberPackets; ++i) {
        const auto& d = descriptions[i];
        // Widening to 64 bits keeps startOffset plus dataByteSize from wrapping past numberBytes.
        if (d.startOffset < 0 || uint64_t(d.startOffset) + d.dataByteSize > numberBytes ||
            d.dataByteSize < 4 || bytes[d.startOffset] != 0xFF) {
            s->sane = false;
        }
        s->largest = std::max(s->largest, d.dataByteSize);
    }
    uint32_t bound = 0;
    uint32_t size = 4;
    if (s->stream->getProperty(kParserPacketSizeUpperBound, &size, &bound) != kNoErr || bound < s->largest) {
        s->sane = false;
    }
}

TEST(ParserFuzz, RandomAndDamagedInputInRandomPieces) {
    // A fixed seed means each round's input and piece sizes repeat from run to run.
    std::mt19937 rng(20240601);
    const std::vector<std::vector<uint8_t>> seeds = {
        audiotest::readFile(audiotest::testAudioPath("tone128.mp3")),
        audiotest::readFile(audiotest::testAudioPath("tone16k.mp3")),
        audiotest::readFile(audiotest::testAudioPath("tone-mp2.mp2")),
        audiotest::readFile(audiotest::testAudioPath("tone.aac")),
    };
    for (int round = 0; round < 120; ++round) {
        std::vector<uint8_t> input;
        // Every third round is 4096 to 36863 random bytes; the other rounds use a damaged slice of
        // a real file.
        if (round % 3 == 0) {
            input.resize(4096 + rng() % 32768);
            for (auto& b : input) {
                // Many 0xFF bytes, so that candidate headers turn up often.
                b = (rng() % 4 == 0) ? 0xFF : uint8_t(rng());
            }
        } else {
            const auto& seed = seeds[rng() % seeds.size()];
            // The slice starts in the first half of the seed and runs 20000 to 39999 bytes, cut
            // short at the file's end.
            const size_t start = rng() % (seed.size() / 2);
            input.assign(seed.begin() + std::ptrdiff_t(start),
                         seed.begin() + std::ptrdiff_t(std::min(seed.size(), start + 20000 + rng() % 20000)));
            const int damage = 1 + int(rng() % 40);
            for (int i = 0; i < damage; ++i) {
                input[rng() % input.size()] = uint8_t(rng());
            }
        }
        FuzzState state;
        std::unique_ptr<AudioFileStream> stream;
        ASSERT_EQ(AudioFileStream::open(
                      &state, [](void*, AudioFileStream*, uint32_t, uint32_t*) {}, onPackets, kFileTypeMP3,
                      &stream),
                  kNoErr);
        state.stream = stream.get();
        size_t at = 0;
        while (at < input.size()) {
            // Pieces of 1 to 3000 bytes split frames across calls, and about one call in 50 is
            // marked as a discontinuity.
            const size_t n = std::min(input.size() - at, size_t(1 + rng() % 3000));
            const uint32_t flags = rng() % 50 == 0 ? kParseFlagDiscontinuity : 0;
            ASSERT_EQ(stream->parseBytes(uint32_t(n), input.data() + at, flags), kNoErr);
            at += n;
        }
        stream->close();
        EXPECT_TRUE(state.sane) << "round " << round;
    }
}

} // namespace
