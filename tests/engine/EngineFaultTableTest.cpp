// What the real engine does with every fault a server or the network can produce, one row per
// fault against the fixture server on 127.0.0.1: the final state it reaches (idle on its own, or
// still waiting until the listener stops it), the error it ends with, whether it played, what it
// posted as metadata, and a bound on the time the row takes. The bound is a hang guard, far above
// what any row needs, not a measure of speed. Then 200 starts and stops at random moments: no
// deadlock, and no threads or descriptors left behind.
//
// Runs under AddressSanitizer (leaks on) and ThreadSanitizer in CI.
#include "EngineTestSupport.h"
#include "StreamEngineTestAccess.h"

#include "support/text/Utf8Check.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <random>
#include <thread>

using namespace enginetest;
using Access = StreamEngineTestAccess;
using fixture::IcyStreamOptions;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::shared_ptr<const std::string> audioFile(const std::string& name) {
    auto data = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/" + name);
    EXPECT_TRUE(data && !data->empty()) << name;
    return data ? data : std::make_shared<const std::string>();
}

// About 2.5 s of 128 kbit/s MP3: enough to start the queue and play out.
std::string someAudio() {
    return audioFile("tone128.mp3")->substr(0, 40000);
}

std::string httpHead(const std::string& metaint) {
    return "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: " + metaint + "\r\n\r\n";
}

// `audio` with a metadata block carrying `text` after the first 8192 bytes and empty blocks after
// the others, behind a head that offers that interval.
std::string streamWithBlock(const std::string& audio, const std::string& text,
                            const std::string& head = httpHead("8192")) {
    constexpr size_t kInterval = 8192;
    std::string body = head;
    for (size_t at = 0, block = 0; at < audio.size(); at += kInterval, ++block) {
        body += audio.substr(at, kInterval);
        if (at + kInterval > audio.size())
            break;
        if (block == 0) {
            const size_t length = (text.size() + 15) / 16;
            body.push_back(static_cast<char>(length));
            body += text;
            body.append(length * 16 - text.size(), '\0');
        } else {
            body.push_back('\0');
        }
    }
    return body;
}

int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

using enginetest::ScopedEnv;

using testsupport::isValidUtf8;

// An "ICY 200 OK" answer whose head arrives in pieces cut inside the interval's name, inside its
// value and inside the empty line that ends the head.
std::vector<std::string> icyAnswerWithSplitHead() {
    const std::string head = "ICY 200 OK\r\nicy-name: Test\r\nicy-metaint: 8192\r\n\r\n";
    const std::string answer = streamWithBlock(someAudio(), "StreamTitle='Split - Head';", head);
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t cut : {head.find("metaint") + 3, head.find("8192") + 2, head.size() - 3, head.size() - 1}) {
        pieces.push_back(answer.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(answer.substr(from));
    return pieces;
}

// The answer in pieces of `size` bytes, each its own read.
std::vector<std::string> inPieces(const std::string& answer, size_t size) {
    std::vector<std::string> pieces;
    for (size_t at = 0; at < answer.size(); at += size)
        pieces.push_back(answer.substr(at, size));
    return pieces;
}

// ---- the table ----------------------------------------------------------------------------

// The servers a row may set routes on, and the address the engine plays.
struct Servers {
    fixture::FixtureServer http;
    std::unique_ptr<fixture::FixtureServer> https;
    std::optional<ScopedEnv> trust;
    std::optional<ScopedEnv> fast; // a quicker null output for rows that play a whole file
    std::optional<ScopedAnswerTimeLimits> limits; // shorter answer time limits for the row

    std::unique_ptr<fixture::FixtureServer>& tls(bool expired) {
        fixture::FixtureServer::Options options;
        options.https = true;
        options.expiredCertificate = expired;
        https = std::make_unique<fixture::FixtureServer>(options);
        return https;
    }
};

enum class Ends {
    OnItsOwn,    // reaches idle by itself
    WhenStopped, // still waiting, without an error, until stop() (which then returns at once)
};
enum class Plays { Never, Always };

using Setup = std::function<std::string(Servers&)>; // adds routes, answers the address

struct FaultRow {
    const char* name;
    Setup setup;
    Ends ends;
    std::vector<int> errors; // the error it may end with
    Plays plays;
    // nullptr: no metadata may be posted; else every posted block is checked with it and at
    // least one must have been posted.
    std::function<bool(const std::string& block)> metadata;
    double boundSeconds; // hang guard for the whole row
};

// How long a WhenStopped row is watched before it is stopped: longer than any fixture pause.
constexpr double kWatchSeconds = 3.0;

Setup route(fixture::Handler handler) {
    return [handler](Servers& s) {
        s.http.route("/stream", handler);
        return s.http.url("/stream");
    };
}

Setup raw(std::vector<std::string> pieces, fixture::RawEnding ending = fixture::RawEnding::Close) {
    return route(fixture::rawResponse(std::move(pieces), ending));
}

// The head, then one piece every 100 ms for as long as the client reads.
fixture::Handler trickle(std::string head, std::string piece) {
    return [head = std::move(head), piece = std::move(piece)](const fixture::Request&,
                                                               fixture::Connection& connection) {
        if (!connection.write(head))
            return;
        while (!connection.stopping() && connection.write(piece))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
}

// `text` a byte at a time, one every `seconds`, then silence: a head that never becomes whole
// although bytes keep coming.
fixture::Handler byteByByte(std::string text, double seconds) {
    return [text = std::move(text), seconds](const fixture::Request&, fixture::Connection& connection) {
        for (const char byte : text)
            if (!connection.write(std::string_view(&byte, 1)) || !connection.sleepFor(seconds))
                return;
        connection.stall();
    };
}

// The row's engine gives up on a silent server after `silence` seconds, and on a head that is
// not whole after `head` seconds, instead of the program's 30 s each.
Setup withLimits(double head, double silence, Setup setup) {
    return [head, silence, setup = std::move(setup)](Servers& s) {
        s.limits.emplace(head, silence);
        return setup(s);
    };
}

// A host name that cannot be resolved, and is known not to be without asking any name server:
// a label longer than 63 bytes cannot even be put into a query.
std::string unresolvableAddress() {
    return "http://" + std::string(64, 'a') + ".invalid/stream";
}

std::string chunkedHead() {
    return "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nTransfer-Encoding: chunked\r\n\r\n";
}

IcyStreamOptions liveOptions() {
    IcyStreamOptions o;
    o.audio = audioFile("tone128.mp3");
    o.burstSeconds = 3;
    o.titles = {"Artist One - Song One"};
    return o;
}

Setup live(const std::function<void(IcyStreamOptions&)>& change) {
    IcyStreamOptions o = liveOptions();
    change(o);
    return route(fixture::icyStream(o));
}

// A whole file as one live answer, sent at once, then the end; played out quickly.
Setup wholeFile(const std::string& file) {
    IcyStreamOptions o = liveOptions();
    o.audio = audioFile(file);
    o.bitRateKbps = 0;
    o.after = IcyStreamOptions::After::End;
    o.afterBytes = o.audio->size();
    return [o](Servers& s) {
        s.fast.emplace("CORVANE_NULL_SINK_SPEED", "8");
        s.http.route("/stream", fixture::icyStream(o));
        return s.http.url("/stream");
    };
}

std::function<bool(const std::string&)> blockContaining(std::string part) {
    return [part](const std::string& block) { return isValidUtf8(block) && block.find(part) != std::string::npos; };
}

std::string htmlPage(const std::string& title) {
    std::string page = "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><h1>" + title + "</h1>";
    for (int i = 0; i < 200; ++i)
        page += "<p>This is not the stream you are looking for.</p>\n";
    return page + "</body></html>\n";
}

std::string filledHead(const std::string& statusLine, size_t size) {
    std::string head = statusLine;
    for (int n = 0; head.size() < size; ++n)
        head += "X-Filler-" + std::to_string(n) + ": " + std::string(1000, 'a') + "\r\n";
    return head;
}

const std::vector<FaultRow>& faultRows() {
    static const std::vector<FaultRow> rows = {
        // Each failure of the connection ends with its own cause.
        {"ConnectionRefused",
         [](Servers&) { return "http://127.0.0.1:" + std::to_string(closedPort()) + "/stream"; }, Ends::OnItsOwn,
         {StreamerErrorNetworkConnection}, Plays::Never, nullptr, 60},
        {"UnknownHost", [](Servers&) { return unresolvableAddress(); }, Ends::OnItsOwn,
         {StreamerErrorHostNotFound}, Plays::Never, nullptr, 60},
        {"LocalFileAddress", [](Servers&) { return std::string("file:///etc/passwd"); }, Ends::OnItsOwn,
         {StreamerErrorAddressNotAllowed}, Plays::Never, nullptr, 60},
        {"ResetAfterTheHead", raw({httpHead("8192")}, fixture::RawEnding::Reset), Ends::OnItsOwn,
         {StreamerErrorConnectionLost}, Plays::Never, nullptr, 60},
        {"ResetMidAudio",
         live([](IcyStreamOptions& o) {
             o.after = IcyStreamOptions::After::Reset;
             o.afterBytes = 60000;
         }),
         Ends::OnItsOwn, {StreamerErrorConnectionLost}, Plays::Always, blockContaining("Song One"), 90},
        // Chunk sizes that lie: a chunk that claims far more than comes before the close, and one
        // followed by more bytes than it claims.
        {"ChunkShorterThanItsSize", raw({chunkedHead(), "100000\r\n", someAudio()}), Ends::OnItsOwn,
         {StreamerErrorConnectionLost}, Plays::Always, nullptr, 90},
        {"ChunkLongerThanItsSize", raw({chunkedHead(), "10\r\n" + someAudio()}), Ends::OnItsOwn,
         {StreamerErrorConnectionLost}, Plays::Never, nullptr, 60},
        // Servers that accept and then do not answer: given up after the answer time limits.
        {"SilentAfterAccept", withLimits(30, 1.5, raw({}, fixture::RawEnding::Stall)), Ends::OnItsOwn,
         {StreamerErrorNoAnswer}, Plays::Never, nullptr, 60},
        {"HeadByteByByte",
         withLimits(2, 30, route(byteByByte("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n"
                                            "icy-metaint: 8192\r\n\r\n",
                                            0.25))),
         Ends::OnItsOwn, {StreamerErrorNoAnswer}, Plays::Never, nullptr, 60},
        {"IcyHeadByteByByte",
         withLimits(2, 30, route(byteByByte("ICY 200 OK\r\nicy-name: Slow\r\nicy-metaint: 8192\r\n\r\n", 0.25))),
         Ends::OnItsOwn, {StreamerErrorNoAnswer}, Plays::Never, nullptr, 60},
        {"SilentAfterTheHead", withLimits(30, 1.5, raw({httpHead("8192")}, fixture::RawEnding::Stall)),
         Ends::OnItsOwn, {StreamerErrorNoAnswer}, Plays::Never, nullptr, 60},
        {"SilentMidAudio",
         withLimits(30, 1.5, live([](IcyStreamOptions& o) {
                        o.after = IcyStreamOptions::After::Stall;
                        o.afterBytes = 60000;
                    })),
         Ends::OnItsOwn, {StreamerErrorConnectionLost}, Plays::Always, blockContaining("Song One"), 90},
        // A stream shorter than the queue's start threshold is played to its end all the same.
        {"OneSecondClip",
         raw({"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + audioFile("tone128.mp3")->substr(0, 16000)}),
         Ends::OnItsOwn, {0}, Plays::Always, nullptr, 60},
        {"CleanCloseMidAudio",
         live([](IcyStreamOptions& o) {
             o.after = IcyStreamOptions::After::End;
             o.afterBytes = 60000;
         }),
         Ends::OnItsOwn, {StreamerErrorNone}, Plays::Always, blockContaining("Song One"), 90},
        {"StallBeforeAudio", raw({httpHead("8192")}, fixture::RawEnding::Stall), Ends::WhenStopped, {0},
         Plays::Never, nullptr, 60},
        {"StallMidAudio",
         live([](IcyStreamOptions& o) {
             o.after = IcyStreamOptions::After::Stall;
             o.afterBytes = 60000;
         }),
         Ends::WhenStopped, {0}, Plays::Always, blockContaining("Song One"), 90},
        {"SlowDrip",
         live([](IcyStreamOptions& o) {
             o.burstSeconds = 0;
             o.bitRateKbps = 2; // 250 bytes a second
         }),
         Ends::WhenStopped, {0}, Plays::Never, nullptr, 60},
        {"RedirectLoop",
         [](Servers& s) {
             s.http.route("/stream", fixture::redirect("/again"));
             s.http.route("/again", fixture::redirect("/stream"));
             return s.http.url("/stream");
         },
         Ends::OnItsOwn, {StreamerErrorTooManyRedirects}, Plays::Never, nullptr, 60},
        {"RedirectToFile", route(fixture::redirect("file:///etc/passwd")), Ends::OnItsOwn,
         {StreamerErrorRedirectRefused}, Plays::Never, nullptr, 60},
        {"RedirectToFtp",
         [](Servers& s) {
             s.http.route("/stream",
                          fixture::redirect("ftp://127.0.0.1:" + std::to_string(closedPort()) + "/stream.mp3"));
             return s.http.url("/stream");
         },
         Ends::OnItsOwn, {StreamerErrorRedirectRefused}, Plays::Never, nullptr, 60},
        {"NotFoundWithHtml", route(fixture::staticContent(404, {{"Content-Type", "text/html"}}, htmlPage("404"))),
         Ends::OnItsOwn, {StreamerErrorHTTPStatus}, Plays::Never, nullptr, 60},
        {"ServerErrorWithHtml",
         route(fixture::staticContent(500, {{"Content-Type", "text/html"}}, htmlPage("500"))), Ends::OnItsOwn,
         {StreamerErrorHTTPStatus}, Plays::Never, nullptr, 60},
        // An error status ends the stream even when the body is audio, in either answer form.
        {"BadGatewayWithAudio", route(fixture::staticContent(502, {{"Content-Type", "audio/mpeg"}}, someAudio())),
         Ends::OnItsOwn, {StreamerErrorHTTPStatus}, Plays::Never, nullptr, 60},
        {"IcyNotFoundWithAudio", raw({"ICY 404 Not Found\r\nicy-metaint: 8192\r\n\r\n" + someAudio()}),
         Ends::OnItsOwn, {StreamerErrorHTTPStatus}, Plays::Never, nullptr, 60},
        {"NotFoundWithoutBody", route(fixture::staticContent(404, {}, "")), Ends::OnItsOwn,
         {StreamerErrorHTTPStatus}, Plays::Never, nullptr, 60},
        // Answers that never end and never hold audio: the engine gives up after its budget of
        // bytes instead of waiting for ever.
        {"EndlessIcyHead",
         route(fixture::endlessRaw("ICY 200 OK\r\nicy-metaint: 8192\r\n", "icy-filler: " + std::string(200, 'a') +
                                                                            "\r\n")),
         Ends::OnItsOwn, {StreamerErrorNoAudioData}, Plays::Never, nullptr, 60},
        {"EndlessIcyHeadLine", route(fixture::endlessRaw("ICY 200 OK\r\nicy-name: ", std::string(100, 'n'))),
         Ends::OnItsOwn, {StreamerErrorNoAudioData}, Plays::Never, nullptr, 60},
        {"EndlessHtml", route(fixture::endlessBody({{"Content-Type", "text/html"}}, htmlPage("Welcome"))),
         Ends::OnItsOwn, {StreamerErrorNoAudioData}, Plays::Never, nullptr, 60},
        {"EndlessRandomBytes",
         route(fixture::endlessRaw("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n",
                                   fixture::garbageBytes(65521, 11))),
         Ends::OnItsOwn, {StreamerErrorNoAudioData, StreamerErrorParseBytes}, Plays::Never, nullptr, 60},
        {"EndlessGzipEncodedAudio",
         route(fixture::endlessRaw("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Encoding: gzip\r\n\r\n",
                                   fixture::compressed(someAudio(), "gzip"))),
         Ends::OnItsOwn, {StreamerErrorNoAudioData}, Plays::Never, nullptr, 60},
        // A slow server: far below the byte budget for minutes, ended by the time budget.
        {"TrickledGzipEncodedAudio",
         route(trickle("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Encoding: gzip\r\n\r\n",
                       fixture::compressed(someAudio(), "gzip").substr(0, 512))),
         Ends::OnItsOwn, {StreamerErrorNoAudioData}, Plays::Never, nullptr, kNoAudioSeconds + 30},
        {"HtmlGarbage", route(fixture::staticContent(200, {{"Content-Type", "text/html"}}, htmlPage("Welcome"))),
         Ends::OnItsOwn, {StreamerErrorNoAudioData}, Plays::Never, nullptr, 60},
        {"RandomBytes", raw({fixture::garbageBytes(30000, 7)}), Ends::OnItsOwn,
         {StreamerErrorNoAudioData, StreamerErrorParseBytes}, Plays::Never, nullptr, 60},
        // The interval field: no metadata, none, past the int range, negative, text. The body is
        // plain audio; each plays it to the end.
        {"MetaintZero", raw({httpHead("0"), someAudio()}), Ends::OnItsOwn, {0}, Plays::Always, nullptr, 90},
        {"MetaintTwoToThe31", raw({httpHead("2147483648"), someAudio()}), Ends::OnItsOwn, {0}, Plays::Always,
         nullptr, 90},
        {"MetaintNegative", raw({httpHead("-5"), someAudio()}), Ends::OnItsOwn, {0}, Plays::Always, nullptr, 90},
        {"MetaintText", raw({httpHead("sixteen"), someAudio()}), Ends::OnItsOwn, {0}, Plays::Always, nullptr,
         90},
        // An interval of one: every other byte of the audio is taken for a block length, so what
        // is left is not audio.
        {"MetaintOne", raw({httpHead("1"), someAudio()}), Ends::OnItsOwn, {StreamerErrorNoAudioData},
         Plays::Never, [](const std::string& block) { return isValidUtf8(block); }, 90},
        {"BlockLength255ThenTheEnd", raw({httpHead("16"), std::string(16, 'a') + "\xFF"}), Ends::OnItsOwn,
         {StreamerErrorNoAudioData}, Plays::Never, nullptr, 60},
        {"TitleWithoutClosingQuote", raw({streamWithBlock(someAudio(), "StreamTitle='Open - Ended;")}),
         Ends::OnItsOwn, {0}, Plays::Always, blockContaining("StreamTitle='Open - Ended;"), 90},
        {"TitleOf4KB",
         raw({streamWithBlock(someAudio(), "StreamTitle='" + std::string(255 * 16 - 15, 'x') + "';")}),
         Ends::OnItsOwn, {0}, Plays::Always,
         [](const std::string& block) { return block.size() == 255 * 16 && blockContaining("xxx';")(block); }, 90},
        {"TitleWithInvalidUtf8", raw({streamWithBlock(someAudio(), "StreamTitle='Caf\xE9 \xFF\xC3( - X';")}),
         Ends::OnItsOwn, {0}, Plays::Always, blockContaining("Caf\xC3\xA9 \xC3\xBF\xC3\x83( - X"), 90},
        {"TitleWithNul",
         raw({streamWithBlock(someAudio(), std::string("StreamTitle='Before\0After';", 27))}), Ends::OnItsOwn, {0},
         Plays::Always, blockContaining(std::string("Before\0After", 12)), 90},
        // A head of 1 MB: more than the HTTP reader takes in a head, while an "ICY 200 OK" head is
        // body bytes to the engine, which reads past its lines to the audio.
        {"HeadOf1MB", raw({filledHead("HTTP/1.0 200 OK\r\nicy-metaint: 8192\r\n", 1 << 20) + "\r\n", someAudio()}),
         Ends::OnItsOwn, {StreamerErrorNoAudioData}, Plays::Never, nullptr, 90},
        {"IcyHeadOf1MB", raw({filledHead("ICY 200 OK\r\n", 1 << 20) + "\r\n", someAudio()}), Ends::OnItsOwn, {0},
         Plays::Always, nullptr, 90},
        // What the engine mended lately: a head split across reads, a tagged stream read in
        // pieces smaller than a frame, VBR frames that grow, an encoder that changes mid-stream.
        {"IcyHeadSplitAcrossReads", raw(icyAnswerWithSplitHead()), Ends::OnItsOwn, {0}, Plays::Always,
         blockContaining("StreamTitle='Split - Head';"), 90},
        {"TaggedMp3InReadsSmallerThanAFrame",
         raw(inPieces("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" +
                          audioFile("tone128.mp3")->substr(0, 30000),
                      300)),
         Ends::OnItsOwn, {0}, Plays::Always, nullptr, 90},
        {"VbrFramesThatGrow", wholeFile("vbr-growing.mp3"), Ends::OnItsOwn, {0}, Plays::Always,
         blockContaining("Song One"), 90},
        {"EncoderChanges", wholeFile("encoder-change.mp3"), Ends::OnItsOwn, {0}, Plays::Always,
         blockContaining("Song One"), 90},
        {"SelfSignedCertificate",
         [](Servers& s) {
             auto& server = s.tls(false);
             server->route("/stream", fixture::icyStream(liveOptions()));
             EXPECT_TRUE(server->start()) << server->error();
             return server->url("/stream");
         },
         Ends::OnItsOwn, {StreamerErrorTLSVerification}, Plays::Never, nullptr, 60},
        {"ExpiredCertificateEvenWhenTrusted",
         [](Servers& s) {
             auto& server = s.tls(true);
             server->route("/stream", fixture::icyStream(liveOptions()));
             EXPECT_TRUE(server->start()) << server->error();
             s.trust.emplace("CORVANE_EXTRA_CA_FILE", server->certificatePath());
             return server->url("/stream");
         },
         Ends::OnItsOwn, {StreamerErrorTLSVerification}, Plays::Never, nullptr, 60},
    };
    return rows;
}

class EngineFaultTable : public ::testing::TestWithParam<FaultRow> {};

TEST_P(EngineFaultTable, EndsAsTheRowSays) {
    const FaultRow& row = GetParam();
    Servers servers;
    ASSERT_TRUE(servers.http.start()) << servers.http.error();
    const std::string address = row.setup(servers);
    const auto started = Clock::now();

    auto engine = StreamEngine::initWithURL(address);
    EngineRecorder recorder(engine);
    engine->start();
    if (row.ends == Ends::OnItsOwn) {
        ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }, row.boundSeconds))
            << "still in state " << engine->state();
    } else {
        waitFor([&] { return engine->isIdle(); }, kWatchSeconds);
        ASSERT_FALSE(engine->isIdle()) << "ended with error " << Access::errorCode(*engine);
        EXPECT_EQ(Access::errorCode(*engine), 0);
        if (row.plays == Plays::Always) {
            EXPECT_TRUE(waitFor([&] { return engine->state() == StreamerStateBuffering; }, row.boundSeconds))
                << "state " << engine->state();
        } else {
            EXPECT_TRUE(engine->isWaiting()) << "state " << engine->state();
        }
        engine->stop();
        EXPECT_TRUE(engine->isIdle());
    }
    drainMainQueue();
    const double took = secondsSince(started);
    EXPECT_LE(took, row.boundSeconds);

    const int error = Access::errorCode(*engine);
    EXPECT_NE(std::find(row.errors.begin(), row.errors.end(), error), row.errors.end()) << "error " << error;
    EXPECT_EQ(recorder.sawState(StreamerStatePlaying), row.plays == Plays::Always);
    EXPECT_TRUE(recorder.alerts().empty());
    const auto metadata = recorder.metadata();
    if (!row.metadata) {
        EXPECT_TRUE(metadata.empty()) << metadata.size() << " blocks";
    } else {
        EXPECT_FALSE(metadata.empty());
        for (const auto& block : metadata)
            EXPECT_TRUE(row.metadata(block)) << testing::PrintToString(block.substr(0, 200));
    }
    const auto states = recorder.states();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), StreamerStateIdle);
    std::printf("[ fault    ] %-34s final state %d, error %d, %s, %.1f s\n", row.name, engine->state(), error,
                recorder.sawState(StreamerStatePlaying) ? "played" : "did not play", took);
}

INSTANTIATE_TEST_SUITE_P(Faults, EngineFaultTable, ::testing::ValuesIn(faultRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- starts and stops at random moments -------------------------------------------------------

size_t entriesIn(const char* folder) {
    size_t n = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir))
            n += entry->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// Fails the whole program if a cycle does not come back: a deadlock would otherwise only show as
// the test program's time-out, without saying where.
class Watchdog {
public:
    explicit Watchdog(double seconds) : seconds_(seconds), thread_([this] { run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void pet(int cycle) {
        std::lock_guard<std::mutex> guard(mutex_);
        cycle_ = cycle;
        last_ = Clock::now();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            if (!done_ && secondsSince(last_) > seconds_) {
                std::fprintf(stderr, "cycle %d has not come back in %.0f s: deadlock\n", cycle_, seconds_);
                std::abort();
            }
        }
    }
    double seconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    int cycle_ = 0;
    Clock::time_point last_ = Clock::now();
    std::thread thread_;
};

TEST(EngineStartStop, TwoHundredCyclesAtRandomMomentsLeaveNothingBehind) {
    IcyStreamOptions o;
    o.audio = audioFile("tone128.mp3");
    o.burstSeconds = 2;
    o.metaInterval = 4096;
    o.titles = {"Artist One - Song One", "Artist Two - Song Two"};
    o.titleEveryBlocks = 1;
    fixture::FixtureServer server;
    server.route("/stream", fixture::icyStream(o));
    server.route("/short", fixture::rawResponse({httpHead("4096")}));
    ASSERT_TRUE(server.start()) << server.error();

    std::mt19937 rng(20261214);
    Watchdog watchdog(120);
    std::shared_ptr<StreamEngine> engine;
    auto cycle = [&](int i) {
        watchdog.pet(i);
        // A new engine now and then; otherwise the same one is started again.
        if (!engine || rng() % 3 == 0)
            engine = StreamEngine::initWithURL(server.url(rng() % 8 == 0 ? "/short" : "/stream"));
        engine->start();
        switch (rng() % 5) {
        case 0: // at once
            break;
        case 1: // while the thread starts or the request is on its way
            platform::runMainLoopFor(0.001 * double(rng() % 20));
            break;
        case 2: // while waiting for data or buffering
            platform::runMainLoopFor(0.02 + 0.001 * double(rng() % 200));
            break;
        case 3: // once playing, or ended
            waitFor([&] { return engine->isPlaying() || engine->isIdle(); }, 10);
            platform::runMainLoopFor(0.001 * double(rng() % 100));
            break;
        default: // paused
            waitFor([&] { return engine->isPlaying() || engine->isIdle(); }, 10);
            engine->pause();
            break;
        }
        engine->stop();
        EXPECT_TRUE(engine->isIdle()) << "cycle " << i << " state " << engine->state();
    };

    // The first cycles set up what lives for the whole program (libcurl, the sound output's
    // threads): the counts are taken after them.
    for (int i = 0; i < 10; ++i)
        cycle(i);
    engine.reset();
    drainMainQueue();
    waitFor([&] { return server.requests().size() >= 10; }, 5); // connections settle
    platform::runMainLoopFor(0.5);
    const size_t threads = entriesIn("/proc/self/task");
    const size_t descriptors = entriesIn("/proc/self/fd");

    for (int i = 10; i < 200; ++i)
        cycle(i);
    engine.reset();
    drainMainQueue();

    // The server's connection threads end once they see the engines' connections closed.
    EXPECT_TRUE(waitFor([&] { return entriesIn("/proc/self/task") <= threads; }, 30))
        << entriesIn("/proc/self/task") << " threads, " << threads << " before";
    EXPECT_TRUE(waitFor([&] { return entriesIn("/proc/self/fd") <= descriptors; }, 30))
        << entriesIn("/proc/self/fd") << " descriptors, " << descriptors << " before";
}

} // namespace
