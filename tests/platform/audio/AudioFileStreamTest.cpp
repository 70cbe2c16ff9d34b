// The stream parser against real encoder output: every framing, fed whole and in awkward pieces,
// with garbage, tags and truncation around the frames.
#include "AudioTestSupport.h"

#include "platform/audio/AacProbe.h"
#include "platform/audio/FrameHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

using namespace platform::audio;
using audiotest::parse;
using audiotest::readFile;
using audiotest::testAudioPath;

namespace {

struct FileCase {
    const char* name;
    uint32_t formatID;
    double sampleRate;
    uint32_t channels;
    uint32_t framesPerPacket;
};

const FileCase kFiles[] = {
    {"tone128.mp3", kFormatMPEGLayer3, 44100, 2, 1152},  {"tone16k.mp3", kFormatMPEGLayer3, 22050, 1, 576},
    {"tone-mp2.mp2", kFormatMPEGLayer2, 44100, 2, 1152}, {"tone.aac", kFormatMPEG4AAC, 44100, 2, 1024},
    {"tone-mono.aac", kFormatMPEG4AAC, 22050, 1, 1024},  {"silence.mp3", kFormatMPEGLayer3, 44100, 1, 1152},
    // 32 kbit/s frames first, then 224 and 320 kbit/s ones, no Xing tag.
    {"vbr-growing.mp3", kFormatMPEGLayer3, 44100, 2, 1152},
};

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) {
        b = uint8_t(rng());
    }
    return out;
}

size_t totalBytes(const audiotest::ParseResult& r) {
    return std::accumulate(r.packets.begin(), r.packets.end(), size_t(0),
                           [](size_t s, const auto& p) { return s + p.size(); });
}

// Whether every packet of sub appears in full, in order, among the packets of full.
bool isSubsequence(const std::vector<std::vector<uint8_t>>& sub,
                   const std::vector<std::vector<uint8_t>>& full) {
    size_t j = 0;
    for (const auto& p : sub) {
        while (j < full.size() && full[j] != p) {
            ++j;
        }
        if (j == full.size()) {
            return false;
        }
        ++j;
    }
    return true;
}

class ParserFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(ParserFiles, FindsEveryFrameWhateverTheChunkSize) {
    const FileCase& c = GetParam();
    const auto bytes = readFile(testAudioPath(c.name));
    ASSERT_GT(bytes.size(), 1000u) << c.name;

    const auto whole = parse(bytes);
    const bool adts = c.formatID == kFormatMPEG4AAC;
    const std::vector<uint32_t> expectedOrder =
        adts ? std::vector<uint32_t>{kParserDataFormat, kParserFormatList, kParserDataOffset,
                                     kParserReadyToProducePackets}
             : std::vector<uint32_t>{kParserDataFormat, kParserDataOffset, kParserReadyToProducePackets};
    EXPECT_EQ(whole.notifications, expectedOrder);
    EXPECT_TRUE(whole.allWithDescriptions);
    EXPECT_TRUE(whole.descriptionsInBounds);
    EXPECT_EQ(whole.format.formatID, c.formatID);
    EXPECT_EQ(whole.format.sampleRate, c.sampleRate);
    EXPECT_EQ(whole.format.channelsPerFrame, c.channels);
    EXPECT_EQ(whole.format.framesPerPacket, c.framesPerPacket);
    // Every byte after the leading tag is a frame, the last one included.
    ASSERT_GE(whole.dataOffset, 0);
    EXPECT_EQ(size_t(whole.dataOffset) + totalBytes(whole), bytes.size());
    const double seconds = double(whole.packets.size()) * c.framesPerPacket / c.sampleRate;
    EXPECT_NEAR(seconds,
                c.name == std::string("silence.mp3")       ? 2.0
                : c.name == std::string("tone-mp2.mp2")    ? 4.0
                : c.name == std::string("vbr-growing.mp3") ? 6.0
                                                           : 8.0,
                0.15);
    if (adts) {
        // AAC-LC only: the encoder writes neither SBR nor PS.
        ASSERT_EQ(whole.formatList.size(), 1u);
        EXPECT_EQ(whole.formatList[0].format.formatID, kFormatMPEG4AAC);
        EXPECT_EQ(whole.formatList[0].format.channelsPerFrame, c.channels);
        for (const auto& p : whole.packets) {
            ASSERT_GE(p.size(), 7u);
            EXPECT_EQ(p[0], 0xFF); // whole ADTS frames, header included
        }
    }

    for (size_t chunk : {size_t(1), size_t(7), size_t(2048)}) {
        SCOPED_TRACE(chunk);
        const auto pieces = parse(bytes, chunk);
        EXPECT_EQ(pieces.notifications, expectedOrder);
        EXPECT_EQ(pieces.packets, whole.packets);
        EXPECT_EQ(pieces.dataOffset, whole.dataOffset);
        EXPECT_EQ(0, std::memcmp(&pieces.format, &whole.format, sizeof(StreamFormat)));
    }
}

TEST_P(ParserFiles, UpperBoundCoversEveryPacket) {
    const auto r = parse(readFile(testAudioPath(GetParam().name)), 7);
    ASSERT_FALSE(r.packets.empty());
    size_t largest = 0;
    for (const auto& p : r.packets) {
        largest = std::max(largest, p.size());
    }
    EXPECT_GE(r.upperBoundAtFirstPackets, largest);
    EXPECT_EQ(r.maximumPacketSize, largest);
}

TEST_P(ParserFiles, ResyncsAfterGarbageBeforeAndBetweenFrames) {
    const auto clean = readFile(testAudioPath(GetParam().name));
    const auto reference = parse(clean);
    ASSERT_GT(reference.packets.size(), 20u);

    // Garbage before everything: nothing is lost.
    auto prefixed = randomBytes(3000, 7);
    prefixed.insert(prefixed.end(), clean.begin(), clean.end());
    EXPECT_EQ(parse(prefixed).packets, reference.packets);
    EXPECT_EQ(parse(prefixed, 7).packets, reference.packets);

    // Garbage after frame 10: at most the frame before it is lost, and the rest is found again.
    size_t cut = size_t(reference.dataOffset);
    for (size_t i = 0; i < 10; ++i) {
        cut += reference.packets[i].size();
    }
    auto broken = clean;
    const auto junk = randomBytes(777, 11);
    broken.insert(broken.begin() + std::ptrdiff_t(cut), junk.begin(), junk.end());
    for (size_t chunk : {size_t(0), size_t(7)}) {
        const auto r = parse(broken, chunk);
        EXPECT_GE(r.packets.size() + 1, reference.packets.size()) << chunk;
        EXPECT_TRUE(isSubsequence(r.packets, reference.packets)) << chunk;
        EXPECT_EQ(r.packets.back(), reference.packets.back()) << chunk;
    }
}

TEST_P(ParserFiles, DoesNotDeliverATruncatedLastFrame) {
    auto bytes = readFile(testAudioPath(GetParam().name));
    const auto reference = parse(bytes);
    // Keep the last frame's header (so the frame before it is confirmed) and cut into its body.
    ASSERT_GT(reference.packets.back().size(), 10u);
    bytes.resize(bytes.size() - (reference.packets.back().size() - 10));
    for (size_t chunk : {size_t(0), size_t(1)}) {
        const auto r = parse(bytes, chunk);
        ASSERT_EQ(r.packets.size(), reference.packets.size() - 1) << chunk;
        EXPECT_TRUE(std::equal(r.packets.begin(), r.packets.end(), reference.packets.begin())) << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ParserFiles, ::testing::ValuesIn(kFiles), [](const auto& info) {
    std::string n = info.param.name;
    std::replace_if(
        n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return n;
});

TEST(Parser, SkipsAnId3TagFullOfSyncPatterns) {
    const auto clean = readFile(testAudioPath("tone.aac"));
    const auto reference = parse(clean);
    // An ID3v2.4 tag whose body looks like frame headers over and over.
    const uint32_t body = 6000;
    std::vector<uint8_t> bytes = {'I',
                                  'D',
                                  '3',
                                  4,
                                  0,
                                  0,
                                  uint8_t((body >> 21) & 0x7F),
                                  uint8_t((body >> 14) & 0x7F),
                                  uint8_t((body >> 7) & 0x7F),
                                  uint8_t(body & 0x7F)};
    for (uint32_t i = 0; i < body; ++i) {
        bytes.push_back(clean[i % 400]);
    }
    bytes.insert(bytes.end(), clean.begin(), clean.end());
    for (size_t chunk : {size_t(0), size_t(1), size_t(7)}) {
        const auto r = parse(bytes, chunk);
        EXPECT_EQ(r.packets, reference.packets) << chunk;
        EXPECT_EQ(r.dataOffset, int64_t(10 + body)) << chunk;
    }
}

TEST(Parser, DiscontinuityDropsTheHeldPartialFrame) {
    const auto bytes = readFile(testAudioPath("tone128.mp3"));
    const auto reference = parse(bytes);
    struct State {
        std::vector<std::vector<uint8_t>> packets;
    } state;
    std::unique_ptr<AudioFileStream> stream;
    ASSERT_EQ(AudioFileStream::open(
                  &state, [](void*, AudioFileStream*, uint32_t, uint32_t*) {},
                  [](void* data, uint32_t, uint32_t n, const void* bytes, const PacketDescription* d) {
                      auto* st = static_cast<State*>(data);
                      for (uint32_t i = 0; i < n; ++i) {
                          auto* p = static_cast<const uint8_t*>(bytes) + d[i].startOffset;
                          st->packets.emplace_back(p, p + d[i].dataByteSize);
                      }
                  },
                  kFileTypeMP3, &stream),
              kNoErr);
    // Stop in the middle of a frame, then go on from somewhere else in the stream.
    ASSERT_EQ(stream->parseBytes(5000, bytes.data(), 0), kNoErr);
    const size_t jump = 40000;
    ASSERT_EQ(stream->parseBytes(uint32_t(bytes.size() - jump), bytes.data() + jump, kParseFlagDiscontinuity),
              kNoErr);
    // Every packet is a real frame: none is made of the two pieces.
    ASSERT_GT(state.packets.size(), 100u);
    for (const auto& p : state.packets) {
        EXPECT_NE(std::find(reference.packets.begin(), reference.packets.end(), p), reference.packets.end());
    }
    EXPECT_EQ(state.packets.back(), reference.packets.back());
}

TEST(Parser, NoListenerRunsAfterCloseInsideOne) {
    const auto bytes = readFile(testAudioPath("tone.aac"));
    struct State {
        AudioFileStream* stream = nullptr;
        int notifications = 0;
        int packetCalls = 0;
    } state;
    std::unique_ptr<AudioFileStream> stream;
    ASSERT_EQ(AudioFileStream::open(
                  &state,
                  [](void* data, AudioFileStream* s, uint32_t, uint32_t*) {
                      static_cast<State*>(data)->notifications++;
                      s->close();
                  },
                  [](void* data, uint32_t, uint32_t, const void*, const PacketDescription*) {
                      static_cast<State*>(data)->packetCalls++;
                  },
                  kFileTypeAAC_ADTS, &stream),
              kNoErr);
    EXPECT_EQ(stream->parseBytes(uint32_t(bytes.size()), bytes.data(), 0), kNoErr);
    EXPECT_EQ(state.notifications, 1);
    EXPECT_EQ(state.packetCalls, 0);
}

TEST(Parser, RandomGarbageGivesNothing) {
    const auto bytes = randomBytes(256 * 1024, 1234);
    for (size_t chunk : {size_t(0), size_t(1), size_t(1000)}) {
        const auto r = parse(bytes, chunk);
        EXPECT_TRUE(r.packets.empty());
        EXPECT_TRUE(r.notifications.empty());
    }
}

// The engine sizes its buffers once, by 'pkub': the bound holds for any frame the stream may
// still send, whatever its first frames were (how long a listener waits is the engine's fill
// target, tested with the engine).
TEST(Parser, UpperBoundIsTheLargestFrameAnyHeaderCanState) {
    for (const char* name : {"tone16k.mp3", "tone128.mp3", "tone.aac", "vbr-growing.mp3"}) {
        SCOPED_TRACE(name);
        const auto r = parse(readFile(testAudioPath(name)), 2048);
        EXPECT_EQ(r.upperBoundAtFirstPackets, kLargestFrameLength);
        EXPECT_EQ(r.upperBound, kLargestFrameLength);
    }
}

// A stream that keeps switching between two AAC formats locks again at every switch; the decoder
// that tells the AAC extensions apart is opened only when the format list is asked for, not at
// every re-lock (which made a hostile stream, and the fuzzer, crawl).
TEST(Parser, ReLocksOpenNoDecoderUntilTheFormatListIsAskedFor) {
    const auto stereo = parse(readFile(testAudioPath("tone.aac")));
    const auto mono = parse(readFile(testAudioPath("tone-mono.aac")));
    ASSERT_GE(stereo.packets.size(), 3u);
    ASSERT_GE(mono.packets.size(), 3u);
    std::vector<uint8_t> bytes;
    for (int run = 0; run < 100; ++run)
        for (size_t i = 0; i < 3; ++i) {
            const auto& frame = (run % 2 ? mono : stereo).packets[i];
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
    // The test's parse asks for the list once, at the first lock.
    uint64_t before = aacProbesRun();
    const auto r = parse(bytes, 1000);
    EXPECT_GT(r.packets.size(), 200u);
    EXPECT_EQ(aacProbesRun(), before + 1);

    before = aacProbesRun();

    std::unique_ptr<AudioFileStream> stream;
    ASSERT_EQ(AudioFileStream::open(
                  nullptr, [](void*, AudioFileStream*, uint32_t, uint32_t*) {},
                  [](void*, uint32_t, uint32_t, const void*, const PacketDescription*) {}, kFileTypeAAC_ADTS,
                  &stream),
              kNoErr);
    ASSERT_EQ(stream->parseBytes(uint32_t(bytes.size()), bytes.data(), 0), kNoErr);
    EXPECT_EQ(aacProbesRun(), before);
    FormatListItem items[4];
    uint32_t size = sizeof items;
    ASSERT_EQ(stream->getProperty(kParserFormatList, &size, items), kNoErr);
    ASSERT_GE(size, sizeof(FormatListItem));
    // The list is the format the stream is in now (mono, 22050 Hz, the last run), core last.
    const FormatListItem& core = items[size / sizeof(FormatListItem) - 1];
    EXPECT_EQ(core.format.sampleRate, 22050);
    EXPECT_EQ(core.format.channelsPerFrame, 1u);
    EXPECT_EQ(aacProbesRun(), before + 1);
    size = sizeof items;
    ASSERT_EQ(stream->getProperty(kParserFormatList, &size, items), kNoErr);
    EXPECT_EQ(aacProbesRun(), before + 1);
}

TEST(Parser, AnswersUnavailableBeforeTheFirstFrameAndRefusesAfterClose) {
    std::unique_ptr<AudioFileStream> stream;
    ASSERT_EQ(AudioFileStream::open(
                  nullptr, [](void*, AudioFileStream*, uint32_t, uint32_t*) {},
                  [](void*, uint32_t, uint32_t, const void*, const PacketDescription*) {}, kFileTypeWAVE,
                  &stream),
              kNoErr);
    uint32_t value = 0;
    uint32_t size = 4;
    EXPECT_EQ(stream->getProperty(kParserPacketSizeUpperBound, &size, &value), kStatusPropertyUnavailable);
    StreamFormat format;
    size = sizeof format;
    EXPECT_EQ(stream->getProperty(kParserDataFormat, &size, &format), kStatusPropertyUnavailable);
    size = 4;
    EXPECT_EQ(stream->getProperty(kParserMagicCookieData, &size, &value), kStatusPropertyUnavailable);
    EXPECT_EQ(stream->getProperty(fourCC("zzzz"), &size, &value), kStatusUnsupportedProperty);
    EXPECT_EQ(stream->close(), kNoErr);
    const uint8_t bytes[4] = {0xFF, 0xFB, 0x90, 0x00};
    EXPECT_NE(stream->parseBytes(4, bytes, 0), kNoErr);
}

} // namespace
