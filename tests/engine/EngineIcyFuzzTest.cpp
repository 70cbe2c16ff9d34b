// Random ICY answers to the real engine, from a fixed seed: heads of both forms with random lines
// and intervals, random metadata lengths and random packet boundaries, in the head as in the body. The audio bytes carry no
// frame sync, so no case plays; each ends at the end of its response, or where the engine's budget of
// bytes without audio runs out. Under the sanitizer builds
// this finds reads and writes outside the read handler's buffers; here it also checks that the
// split hands on every metadata block whole, once, in order, and nothing that is not one.
#include "EngineTestSupport.h"
#include "StreamEngineTestAccess.h"

#include "support/text/Utf8Check.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

using namespace enginetest;
using Access = StreamEngineTestAccess;

namespace {

// Bytes that are never 0xFF, so the parser finds no frame in them.
std::string audioLike(std::mt19937& rng, size_t length) {
    std::string bytes(length, '\0');
    for (char& b : bytes)
        b = static_cast<char>(rng() % 0xFF);
    return bytes;
}

struct Body {
    std::string bytes;
    std::vector<std::string> metadata; // what the engine should post, in order
};

// `interval` audio bytes, a block, and so on; the blocks' length bytes are random (up to 255, the
// largest block a server can send), their text printable with zero padding.
Body icyBody(std::mt19937& rng, uint32_t interval, size_t audioBytes) {
    Body body;
    size_t position = 0;
    while (position < audioBytes) {
        const size_t n = std::min<size_t>(interval, audioBytes - position);
        body.bytes += audioLike(rng, n);
        position += n;
        if (n < interval)
            break;
        const uint32_t length = rng() % 4 == 0 ? 0 : (rng() % 3 == 0 ? 255 : rng() % 256);
        body.bytes.push_back(static_cast<char>(length));
        if (length == 0)
            continue;
        const size_t textLength = rng() % (length * 16 + 1);
        std::string text;
        for (size_t i = 0; i < textLength; ++i)
            text.push_back(static_cast<char>(0x20 + rng() % 95));
        body.bytes += text;
        body.bytes.append(length * 16 - textLength, '\0');
        body.metadata.push_back(text);
    }
    return body;
}

// Cuts the answer, head and body alike, into a few packets at random places (every packet costs
// the fixture a pause); every other answer has a cut inside its head.
std::vector<std::string> randomPieces(std::mt19937& rng, const std::string& head, const std::string& body) {
    const std::string answer = head + body;
    std::vector<size_t> cuts{0, answer.size()};
    if (rng() % 2 == 0)
        cuts.push_back(1 + rng() % head.size());
    const int extra = 1 + int(rng() % 4);
    for (int i = 0; i < extra; ++i)
        cuts.push_back(rng() % (answer.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::string> pieces;
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
        if (cuts[i + 1] > cuts[i])
            pieces.push_back(answer.substr(cuts[i], cuts[i + 1] - cuts[i]));
    return pieces;
}

uint32_t randomInterval(std::mt19937& rng) {
    static const uint32_t kEdges[] = {1, 2, 15, 16, 17, 2047, 2048, 2049, 4080, 4081};
    return rng() % 2 == 0 ? kEdges[rng() % std::size(kEdges)] : 1 + rng() % 9000;
}

// A random head line that is not the interval and ends no head: printable text, colons and bare
// CR or LF bytes anywhere.
std::string randomHeadLine(std::mt19937& rng) {
    static const char* const kNames[] = {"icy-name",      "icy-br",        "icy-genre",
                                         "icy-url",       "icy-pub",       "content-type",
                                         "icy-metaint-x", "x-icy-metaint", "icy-notice1"};
    std::string line = kNames[rng() % std::size(kNames)];
    if (rng() % 5 == 0)
        line.clear();
    const size_t length = rng() % 60;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t r = rng() % 20;
        line.push_back(r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? ':' : static_cast<char>(0x20 + rng() % 95));
    }
    // A trailing CR would join the line end into an empty line.
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    // An empty line would end the head.
    return (line.empty() ? "x" : line) + "\r\n";
}

struct Case {
    std::string route;
    std::vector<std::string> pieces;
    std::optional<std::vector<std::string>> expected; // nullopt: only sanity is checked
};

using testsupport::isValidUtf8;

#if defined(__SANITIZE_THREAD__)
// Qt's posted-event queue guards itself with locks ThreadSanitizer cannot see, so stream threads
// that post at the same moment look racy to it; under it the cases run one at a time.
constexpr bool kOneAtATime = true;
#else
constexpr bool kOneAtATime = false;
#endif

// Starts the cases' engines together (the fixture's pauses overlap), waits for each to end, and
// checks what each one posted.
void runCases(const std::vector<Case>& cases) {
    fixture::FixtureServer server;
    for (const Case& c : cases)
        server.route(c.route, fixture::rawResponse(c.pieces, fixture::RawEnding::Close));
    ASSERT_TRUE(server.start()) << server.error();

    std::vector<std::shared_ptr<StreamEngine>> engines;
    std::vector<std::unique_ptr<EngineRecorder>> recorders;
    for (const Case& c : cases) {
        engines.push_back(StreamEngine::initWithURL(server.url(c.route)));
        recorders.push_back(std::make_unique<EngineRecorder>(engines.back()));
        engines.back()->start();
        if (kOneAtATime) {
            EXPECT_TRUE(waitFor([&] { return engines.back()->isIdle(); })) << c.route;
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].route);
        EXPECT_TRUE(waitFor([&] { return engines[i]->isIdle(); })) << "state " << engines[i]->state();
    }
    drainMainQueue();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].route + " " + testing::PrintToString(cases[i].pieces.front()));
        const auto metadata = recorders[i]->metadata();
        for (const std::string& m : metadata) {
            // A block is at most 255 * 16 bytes; Latin-1 text at most doubles as UTF-8.
            EXPECT_LE(m.size(), 2u * 255u * 16u);
            EXPECT_TRUE(isValidUtf8(m));
            EXPECT_TRUE(m.empty() || m.back() != '\0'); // the padding is gone
        }
        if (cases[i].expected) {
            // An answer longer than the engine's budget of bytes without audio is given up at the
            // budget: what was posted until then is the blocks' start, each block whole.
            size_t answerBytes = 0;
            for (const std::string& piece : cases[i].pieces)
                answerBytes += piece.size();
            const std::vector<std::string>& expected = *cases[i].expected;
            if (answerBytes > kNoAudioByteBudget) {
                EXPECT_LE(metadata.size(), expected.size());
                EXPECT_TRUE(std::equal(metadata.begin(), metadata.end(), expected.begin(),
                                       expected.begin() + std::min(metadata.size(), expected.size())));
            } else {
                // Compared whole, not printed: a block is up to 4080 bytes.
                EXPECT_EQ(metadata.size(), expected.size());
                EXPECT_TRUE(metadata == expected);
            }
            EXPECT_FALSE(recorders[i]->sawState(StreamerStatePlaying));
            EXPECT_EQ(Access::errorCode(*engines[i]), StreamerErrorNoAudioData);
        }
        engines[i]->stop();
    }
}

// Well-formed answers of both forms with random intervals, block lengths, head lines and packet
// boundaries: every block arrives exactly as sent.
TEST(EngineIcyFuzz, EveryBlockArrivesWholeWhateverTheIntervalAndPackets) {
    std::mt19937 rng(20240611);
    std::vector<Case> cases;
    for (int round = 0; round < 16; ++round) {
        const uint32_t interval = randomInterval(rng);
        const bool formB = round % 2 == 1;
        std::string head;
        if (formB) {
            head = rng() % 2 ? "ICY 200 OK\r\n" : "icy 200 ok\r\n";
            const int before = int(rng() % 4);
            for (int i = 0; i < before; ++i)
                head += randomHeadLine(rng);
            head += (rng() % 2 ? "icy-metaint:" : "ICY-MetaInt:") + std::string(rng() % 2 ? " " : "") +
                    std::to_string(interval) + "\r\n";
            const int after = int(rng() % 4);
            for (int i = 0; i < after; ++i)
                head += randomHeadLine(rng);
            head += "\r\n";
        } else {
            head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: " + std::to_string(interval) +
                   "\r\n\r\n";
        }
        const Body body = icyBody(rng, interval, 2000 + rng() % 30000);
        cases.push_back(
            {"/whole" + std::to_string(round), randomPieces(rng, head, body.bytes), body.metadata});
    }
    runCases(cases);
}

// Damaged answers: odd interval values, heads without an end, CR and LF in odd places, random
// bytes after the head. The engine must end, and what it posts must be a sane block.
TEST(EngineIcyFuzz, DamagedHeadsAndBodiesEndSanely) {
    std::mt19937 rng(20240612);
    static const char* const kValues[] = {"0",   "-1",         "-16", "4294967295", "99999999999", "  64",
                                          "+8",  "16abc",      "abc", "",           "1e3",         "0x10",
                                          "1:2", "2147483647", "7\r", "\t3"};
    std::vector<Case> cases;
    for (int round = 0; round < 24; ++round) {
        const std::string value = kValues[rng() % std::size(kValues)];
        std::string head;
        switch (round % 4) {
        case 0: // form A with an odd value
            head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: " + value + "\r\n\r\n";
            break;
        case 1: // form B with an odd value
            head = "ICY 200 OK\r\nicy-metaint:" + value + "\r\n" + randomHeadLine(rng) + "\r\n";
            break;
        case 2: // form B without an empty line
            head = "ICY 200 OK\r\n";
            for (int i = 0; i < 1 + int(rng() % 6); ++i)
                head += rng() % 3 == 0 ? "icy-metaint:" + value + "\r\n" : randomHeadLine(rng);
            break;
        default: // form B with CR and LF in odd places
            head = "ICY 200 OK\r\n\r";
            for (int i = 0; i < 40; ++i)
                head += rng() % 3 == 0 ? "\r" : rng() % 2 ? "\n" : "icy-metaint:" + value;
            head += "\r\n\r\n";
            break;
        }
        // A body of random bytes, with length bytes anywhere.
        std::string body = audioLike(rng, 1000 + rng() % 20000);
        for (int i = 0; i < 20; ++i)
            body[rng() % body.size()] = static_cast<char>(rng() % 2 ? 0xFF : rng());
        cases.push_back({"/damaged" + std::to_string(round), randomPieces(rng, head, body), std::nullopt});
    }
    runCases(cases);
}

} // namespace
