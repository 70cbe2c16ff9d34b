// The HTTP read stream against the fixture server on 127.0.0.1, read the way the engine reads
// it: events 2|8|16 on the thread's run loop, at most 2048 bytes per has-bytes event.
#include "platform/net/HTTPReadStream.h"
#include "platform/foundation/UserDefaults.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

using namespace platform::net;
using fixture::FixtureServer;
using fixture::IcyStreamOptions;

namespace {

// The stream is asked for only these three events, so onEvent never sees open-completed or
// can-accept-bytes events, and each event it gets is one of the three branches it tests for.
constexpr uint32_t kEngineEvents = kEventHasBytesAvailable | kEventErrorOccurred | kEventEndEncountered;
// Generous: the suite must not flake on a loaded machine.
constexpr double kTimeout = 20.0;

// Builds deterministic bytes, so a lost, doubled or reordered byte makes the body differ from the
// expected copy. The i / 251 term shifts the values after every 251 bytes, so they do not simply
// repeat every 256: at i = 251 the byte is (1757 + 1) & 0xff = 222, not 221. The result is shared
// and const, so the fixture handler and the test compare against the same buffer.
std::shared_ptr<const std::string> patternAudio(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return std::make_shared<const std::string>(std::move(bytes));
}

// Reads a stream as the engine does and keeps what it saw.
class Reader {
public:
    // The request asks for ICY metadata unless the caller passes other fields; an empty list sends
    // none. If createForRequest refuses the URL, stream stays null, opened stays false, and
    // close() tolerates that. Nothing is read here: events arrive only while runUntil or a test
    // runs this thread's run loop.
    explicit Reader(const std::string& url, bool redirect = true,
                    std::vector<std::pair<std::string, std::string>> fields = {{"icy-metadata", "1"}},
                    double headLimit = 0, double silenceLimit = 0) {
        HTTPRequest request;
        request.url = url;
        request.headerFields = std::move(fields);
        stream = HTTPReadStream::createForRequest(request);
        if (!stream) {
            return;
        }
        stream->setShouldAutoredirect(redirect);
        stream->setTimeLimits(headLimit, silenceLimit);
        // Any URL with "https" anywhere in it is marked for TLS before open().
        if (url.find("https") != std::string::npos) {
            stream->setTLSNegotiated();
        }
        // Records only whether open() succeeded; connection, name and TLS failures arrive later as
        // error events, so the tests for those still expect true here.
        opened = stream->open();
        // `this` is handed to the stream as the callback's info pointer, so the Reader must
        // outlive any delivery; the destructor closes the stream first.
        stream->setClient(kEngineEvents, &Reader::onEvent, this);
        stream->scheduleWithRunLoop(RunLoop::current());
    }
    ~Reader() { close(); }

    // Closing detaches the stream from the run loop; the stall test relies on this, expecting no
    // run loop sources afterwards.
    void close() {
        if (stream) {
            stream->close();
        }
    }

    // Runs the thread's run loop until the end or an error, or until `bytes` body bytes are read.
    bool runUntil(size_t bytes = SIZE_MAX, double timeout = kTimeout) {
        // The deadline is on the monotonic clock, so changes to the wall clock cannot stretch or
        // cut a test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        // Each pass runs the loop for at most 0.25 s, so the stop conditions and the deadline are
        // rechecked at least that often.
        while (!ended && !failed && body.size() < bytes && std::chrono::steady_clock::now() < deadline) {
            // Finished means the loop has no sources left, so no further event can ever arrive and
            // waiting longer is pointless.
            if (RunLoop::current().runInMode(0.25, true) == RunLoop::RunResult::Finished) {
                break;
            }
        }
        // False only on timeout, or when the loop ran out of sources before any stop condition
        // held. runUntil(3000) returns true once 3000 bytes are in, even with neither ended nor
        // failed set.
        return ended || failed || body.size() >= bytes;
    }

    std::unique_ptr<HTTPReadStream> stream;
    bool opened = false;
    std::string body;
    int events = 0;
    bool ended = false;
    bool failed = false;
    // -1 until the first has-bytes event that is not held; statusAtEnd uses the same -1 until an
    // end or error event.
    int statusAtFirstBytes = -1;
    HeaderFields fieldsAtFirstBytes;
    int statusAtEnd = -1;
    bool holdBytes = false; // leave the bytes unread, as a reader whose queue is full does

private:
    static void onEvent(HTTPReadStream* stream, uint32_t type, void* info) {
        auto* self = static_cast<Reader*>(info);
        // Every delivery is counted, held ones included, so the stall test can check that a silent
        // server causes no events at all.
        ++self->events;
        if (type == kEventHasBytesAvailable) {
            if (self->holdBytes) {
                return;
            }
            // The status and fields are copied on the first read only, which shows they are
            // already available before any body byte is consumed.
            if (self->statusAtFirstBytes < 0) {
                self->statusAtFirstBytes = stream->statusCode();
                self->fieldsAtFirstBytes = stream->allHeaderFields();
            }
            // One read of at most 2048 bytes per event, as the engine does; anything left in the
            // stream has to be announced by later events.
            uint8_t chunk[2048];
            const long n = stream->read(chunk, sizeof chunk);
            // A zero or negative result adds nothing; errors are recorded from the error event
            // instead.
            if (n > 0) {
                self->body.append(reinterpret_cast<char*>(chunk), static_cast<size_t>(n));
            }
        } else if (type == kEventEndEncountered) {
            self->ended = true;
            self->statusAtEnd = stream->statusCode();
        } else if (type == kEventErrorOccurred) {
            self->failed = true;
            self->statusAtEnd = stream->statusCode();
        }
    }
};

// Each test gets its own started server; if it cannot start, the test stops with the server's
// error text.
class HTTPReadStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }
    FixtureServer server;
};

} // namespace

TEST_F(HTTPReadStreamTest, FirstBytesCarryStatusAndFieldsAndTheRequestIsExactlyAsAsked) {
    IcyStreamOptions options;
    options.audio = patternAudio(20000);
    options.bitRateKbps = 0;
    options.metaInterval = 8192;
    options.server = "Nanocaster/2.1";
    options.titles = {"Artist - Title"};
    options.after = IcyStreamOptions::After::End;
    // The client should see exactly 30000 bytes: 8192 bytes of audio, the metadata block, then
    // audio again, taken from the start of the 20000-byte pattern.
    options.afterBytes = 30000;
    server.route("/stream", fixture::icyStream(options));

    Reader reader(server.url("/stream"));
    ASSERT_TRUE(reader.opened);
    ASSERT_TRUE(reader.runUntil());
    EXPECT_TRUE(reader.ended);
    EXPECT_EQ(reader.statusAtFirstBytes, 200);
    // Field names compare without regard to case; the server wrote "icy-metaint".
    EXPECT_EQ(reader.fieldsAtFirstBytes.count("Icy-Metaint"), 1u);
    EXPECT_EQ(reader.stream->headerField("ICY-METAINT").value_or(""), "8192");
    EXPECT_EQ(reader.stream->headerField("content-type").value_or(""), "audio/mpeg");
    EXPECT_EQ(reader.stream->headerField("Server").value_or(""), "Nanocaster/2.1");
    EXPECT_FALSE(reader.stream->headerField("X-Missing").has_value());

    // The body is the stream from its first byte: audio, then the first metadata block.
    ASSERT_EQ(reader.body.size(), 30000u);
    EXPECT_EQ(reader.body.substr(0, 8192), options.audio->substr(0, 8192));
    EXPECT_EQ(reader.body.substr(8192, fixture::metadataBlock("Artist - Title").size()),
              fixture::metadataBlock("Artist - Title"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const fixture::Request& request = requests.front();
    EXPECT_EQ(request.method + " " + request.target + " " + request.version, "GET /stream HTTP/1.1");
    // Exactly two fields reach the server, Host and the one the Reader asked for, so the stream
    // adds no header fields of its own.
    ASSERT_EQ(request.headerFields.size(), 2u) << request.head;
    EXPECT_TRUE(request.headerField("Host").has_value());
    EXPECT_EQ(request.headerField("icy-metadata").value_or(""), "1");
}

// An answer whose status line starts with ICY in any letter case reports status 200 and no fields,
// and its whole head reaches the reader as the start of the body.
TEST_F(HTTPReadStreamTest, IcyAnswerIsDeliveredWholeAsBodyWithStatus200) {
    struct Case {
        const char* statusLine;
        std::vector<size_t> splits;
    };
    const Case cases[] = {
        {"ICY 200 OK", {}},
        {"icy 200 ok", {}},
        {"ICY 200 OK", {2, 11, 30}}, // head in several packets, the first shorter than the status line
    };
    const auto audio = patternAudio(10000);
    for (const Case& c : cases) {
        IcyStreamOptions options;
        options.audio = audio;
        options.form = IcyStreamOptions::Form::Icy;
        options.statusLine = c.statusLine;
        options.headSplits = c.splits;
        options.bitRateKbps = 0;
        options.metaInterval = 0;
        options.after = IcyStreamOptions::After::End;
        options.afterBytes = 5000;
        // The case's index in the array gives each case its own route: /icy0, /icy1 and /icy2.
        const std::string path = "/icy" + std::to_string(&c - cases);
        server.route(path, fixture::icyStream(options));

        Reader reader(server.url(path));
        ASSERT_TRUE(reader.runUntil());
        SCOPED_TRACE(c.statusLine);
        EXPECT_TRUE(reader.ended);
        EXPECT_EQ(reader.statusAtFirstBytes, 200);
        EXPECT_TRUE(reader.fieldsAtFirstBytes.empty());
        // This head text must match what the fixture writes for the Icy form, byte for byte.
        const std::string head = std::string(c.statusLine) +
                                 "\r\nicy-name: Corvane Test Stream\r\ncontent-type: audio/mpeg\r\n\r\n";
        EXPECT_EQ(reader.body, head + audio->substr(0, 5000));
    }
}

TEST_F(HTTPReadStreamTest, RedirectsAreFollowedWhenAsked) {
    // The first hop gives a relative target and status 302; the second gives an absolute URL and
    // 301, so both kinds of Location are followed.
    server.route("/old", fixture::redirect("/middle"));
    server.route("/middle", fixture::redirect(server.url("/new"), 301));
    server.route("/new", fixture::staticContent(200, {{"X-Final", "yes"}}, "the final body"));

    Reader follow(server.url("/old"));
    ASSERT_TRUE(follow.runUntil());
    EXPECT_TRUE(follow.ended);
    EXPECT_EQ(follow.statusAtFirstBytes, 200);
    EXPECT_EQ(follow.stream->headerField("x-final").value_or(""), "yes");
    // Once redirects are followed, the fields are those of the final answer alone, so the earlier
    // Location is gone.
    EXPECT_FALSE(follow.stream->headerField("Location").has_value());
    EXPECT_EQ(follow.body, "the final body");

    Reader stay(server.url("/old"), false);
    ASSERT_TRUE(stay.runUntil());
    EXPECT_TRUE(stay.ended);
    // With redirects off, the 302 answer itself is what the reader gets.
    EXPECT_EQ(stay.statusAtFirstBytes, 302);
    EXPECT_EQ(stay.stream->headerField("Location").value_or(""), "/middle");
}

TEST_F(HTTPReadStreamTest, ErrorStatusIsReportedWithItsBody) {
    server.route("/gone", fixture::staticContent(404, {{"Content-Type", "text/html"}}, "<h1>Not here</h1>"));
    Reader reader(server.url("/gone"));
    ASSERT_TRUE(reader.runUntil());
    EXPECT_TRUE(reader.ended);
    // An error status is still a complete answer: it ends normally and its body is delivered.
    EXPECT_FALSE(reader.failed);
    EXPECT_EQ(reader.statusAtFirstBytes, 404);
    EXPECT_EQ(reader.body, "<h1>Not here</h1>");
}

TEST_F(HTTPReadStreamTest, HowTheServerEndsDecidesTheLastEvent) {
    using After = IcyStreamOptions::After;
    struct Case {
        const char* name;
        After after;
        bool ended;
        bool failed;
    };
    const Case cases[] = {
        {"close", After::End, true, false},
        {"reset", After::Reset, false, true},
    };
    for (const Case& c : cases) {
        IcyStreamOptions options;
        options.audio = patternAudio(4096);
        options.bitRateKbps = 0;
        options.after = c.after;
        // afterBytes exceeds the 4096-byte pattern; the closing case still expects exactly 6000
        // body bytes before the end event.
        options.afterBytes = 6000;
        const std::string path = std::string("/") + c.name;
        server.route(path, fixture::icyStream(options));
        Reader reader(server.url(path));
        ASSERT_TRUE(reader.runUntil());
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.ended, c.ended);
        EXPECT_EQ(reader.failed, c.failed);
        if (c.failed) {
            EXPECT_FALSE(reader.stream->errorDescription().empty());
            EXPECT_EQ(reader.stream->failure(), StreamFailure::ConnectionLost);
            uint8_t byte = 0;
            // After a reset the stream reports ConnectionLost, and a read returns -1 rather than
            // 0.
            EXPECT_EQ(reader.stream->read(&byte, 1), -1);
        } else {
            EXPECT_EQ(reader.body.size(), 6000u);
        }
    }
}

TEST_F(HTTPReadStreamTest, AnswersThatAreNotHttpFail) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        StreamFailure failure;
    };
    const Case cases[] = {
        {"garbage", {fixture::garbageBytes(3000)}, StreamFailure::NotAnAnswer},
        {"short", {"OK\r\n"}, StreamFailure::NotAnAnswer},
        {"empty", {}, StreamFailure::NoAnswer}, // closed without a byte
    };
    for (const Case& c : cases) {
        const std::string path = std::string("/") + c.name;
        server.route(path, fixture::rawResponse(c.pieces));
        Reader reader(server.url(path));
        ASSERT_TRUE(reader.runUntil());
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(reader.failed);
        EXPECT_TRUE(reader.body.empty());
        EXPECT_EQ(reader.stream->failure(), c.failure);
    }
}

TEST_F(HTTPReadStreamTest, StalledServerGivesNoEventsAndClosesAtOnce) {
    IcyStreamOptions options;
    options.audio = patternAudio(4096);
    options.bitRateKbps = 0;
    options.after = IcyStreamOptions::After::Stall;
    options.afterBytes = 3000;
    server.route("/stall", fixture::icyStream(options));

    Reader reader(server.url("/stall"));
    // The server stops sending after 3000 bytes but keeps the connection open; no time limits are
    // set, so nothing ends the stream.
    ASSERT_TRUE(reader.runUntil(3000));
    ASSERT_EQ(reader.body.size(), 3000u);
    const int events = reader.events;
    // TimedOut, not Finished: the stream is still scheduled on the loop, yet it delivers no events
    // while the server is quiet.
    EXPECT_EQ(RunLoop::current().runInMode(1.0, true), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(reader.events, events);
    EXPECT_FALSE(reader.ended || reader.failed);
    reader.close();
    EXPECT_FALSE(RunLoop::current().hasSources());
    // With the stream closed and its source removed, the loop finishes at once instead of waiting
    // the full second.
    EXPECT_EQ(RunLoop::current().runInMode(1.0, true), RunLoop::RunResult::Finished);
}

// `text` a byte at a time, one every `seconds`, then silence.
fixture::Handler byteByByte(std::string text, double seconds) {
    // The handler stops as soon as a write or sleep fails; after the last byte it keeps the
    // connection open and silent.
    return [text = std::move(text), seconds](const fixture::Request&, fixture::Connection& connection) {
        for (const char byte : text) {
            if (!connection.write(std::string_view(&byte, 1)) || !connection.sleepFor(seconds)) {
                return;
            }
        }
        connection.stall();
    };
}

TEST_F(HTTPReadStreamTest, TimeLimitsEndSilenceAndHeadsThatNeverBecomeWhole) {
    server.route("/silent", fixture::rawResponse({}, fixture::RawEnding::Stall));
    // This 45-byte head arrives one byte per 0.2 s, taking about 9 s, well past the 1.5 s head
    // limit, while no gap reaches a silence limit.
    server.route("/head", byteByByte("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", 0.2));
    server.route("/icy-head", byteByByte("ICY 200 OK\r\nicy-name: Slow\r\nicy-metaint: 8192\r\n\r\n", 0.2));
    // The head is whole and three body bytes arrive, then silence; this still counts as NoAnswer
    // once the 1 s silence limit passes.
    server.route("/silent-after-head",
                 fixture::rawResponse({"HTTP/1.0 200 OK\r\n\r\n", "abc"}, fixture::RawEnding::Stall));
    struct Case {
        const char* path;
        double headLimit;
        double silenceLimit;
    };
    // The bytes of the slow heads keep coming, so only the head limit can end those.
    const Case cases[] = {
        {"/silent", 0, 1}, {"/head", 1.5, 0}, {"/icy-head", 1.5, 0}, {"/silent-after-head", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // No header fields are sent, and only the limit under test is nonzero.
        Reader reader(server.url(c.path), true, {}, c.headLimit, c.silenceLimit);
        ASSERT_TRUE(reader.runUntil());
        EXPECT_TRUE(reader.failed);
        EXPECT_EQ(reader.stream->failure(), StreamFailure::NoAnswer);
        EXPECT_FALSE(reader.stream->errorDescription().empty());
    }
}

TEST_F(HTTPReadStreamTest, TimeLimitsSpareStreamsThatAnswerAndReadersThatWait) {
    // A stream in either form, paced, for longer than both limits: its head becomes whole and
    // bytes keep coming.
    for (const auto form : {IcyStreamOptions::Form::Http, IcyStreamOptions::Form::Icy}) {
        IcyStreamOptions options;
        options.audio = patternAudio(4096);
        options.form = form;
        options.bitRateKbps = 64; // 8 KB/s
        options.after = IcyStreamOptions::After::End;
        options.afterBytes = 24000;
        const std::string path = form == IcyStreamOptions::Form::Icy ? "/live-icy" : "/live-http";
        server.route(path, fixture::icyStream(options));
        SCOPED_TRACE(path);
        // 24000 bytes at about 8 KB/s take roughly 3 s, longer than both 1 s limits, yet neither
        // may fire, because the head completes quickly and bytes keep coming.
        Reader reader(server.url(path), true, {{"icy-metadata", "1"}}, 1, 1);
        ASSERT_TRUE(reader.runUntil());
        EXPECT_TRUE(reader.ended) << reader.stream->errorDescription();
        EXPECT_GE(reader.body.size(), 24000u);
    }

    // A reader that leaves the bytes unread for longer than the silence limit (its queue is
    // full) is not waiting for the server; once it has read everything, silence counts.
    server.route("/then-silent", fixture::rawResponse({"HTTP/1.0 200 OK\r\n\r\n", std::string(5000, 'x')},
                                                      fixture::RawEnding::Stall));
    {
        // Bytes are held unread for 2.5 s, well past the 1 s silence limit, and the stream must
        // not fail while they wait.
        Reader reader(server.url("/then-silent"), true, {}, 0, 1);
        reader.holdBytes = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        while (std::chrono::steady_clock::now() < until) {
            RunLoop::current().runInMode(0.25, true);
        }
        EXPECT_FALSE(reader.failed);
        reader.holdBytes = false;
        uint8_t chunk[2048];
        // Drains the stream directly, outside any event, until read returns 0 or less; only after
        // that can silence count.
        for (long n; (n = reader.stream->read(chunk, sizeof chunk)) > 0;) {
            reader.body.append(reinterpret_cast<char*>(chunk), static_cast<size_t>(n));
        }
        ASSERT_TRUE(reader.runUntil());
        // All 5000 bytes were delivered, and the silence that follows still ends the stream with
        // NoAnswer.
        EXPECT_EQ(reader.body.size(), 5000u);
        EXPECT_TRUE(reader.failed);
        EXPECT_EQ(reader.stream->failure(), StreamFailure::NoAnswer);
    }

    // A reader that does not look at the stream for a while (busy elsewhere) is not waiting
    // either: the server's answer coming after that is still taken.
    server.route("/late", [](const fixture::Request&, fixture::Connection& connection) {
        // The server writes the head and "first", waits 4 s, then writes "second" and closes,
        // unless the client went away meanwhile.
        if (connection.write("HTTP/1.0 200 OK\r\n\r\nfirst") && connection.sleepFor(4.0)) {
            connection.write("second");
        }
    });
    {
        Reader reader(server.url("/late"), true, {}, 0, 2);
        // Five bytes is "first". The 3 s sleep that follows exceeds the 2 s silence limit without
        // running the loop; that time must not count as silence.
        ASSERT_TRUE(reader.runUntil(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(3000)); // away: no run loop
        ASSERT_TRUE(reader.runUntil());
        EXPECT_TRUE(reader.ended) << reader.stream->errorDescription();
        EXPECT_EQ(reader.body, "firstsecond");
    }
}

TEST_F(HTTPReadStreamTest, SlowReaderGetsEveryByteInOrder) {
    // Far more than the stream buffers, read 2048 bytes per event: the transfer pauses and
    // resumes many times and nothing may be lost or reordered.
    IcyStreamOptions options;
    // 1500000 bytes is five copies of the 300000-byte pattern. At 2048 bytes per event, at least
    // 733 has-bytes events are needed.
    options.audio = patternAudio(300000);
    options.bitRateKbps = 0;
    options.metaInterval = 0;
    options.after = IcyStreamOptions::After::End;
    options.afterBytes = 1500000;
    server.route("/big", fixture::icyStream(options));

    Reader reader(server.url("/big"), true, {});
    // Allows 60 s instead of the usual 20, for the many reads.
    ASSERT_TRUE(reader.runUntil(SIZE_MAX, 60.0));
    EXPECT_TRUE(reader.ended);
    ASSERT_EQ(reader.body.size(), 1500000u);
    std::string expected;
    while (expected.size() < 1500000) {
        expected += *options.audio;
    }
    expected.resize(1500000);
    // A plain comparison keeps a failure from printing both 1.5 MB strings.
    EXPECT_TRUE(reader.body == expected);
}

TEST(HTTPReadStreamTls, SelfSignedCertificateFailsUnlessGivenAsExtraCA) {
    // This server serves HTTPS with a self-signed certificate whose file path the test reads back.
    FixtureServer server(FixtureServer::Options{true, 0});
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_FALSE(server.certificatePath().empty());
    server.route("/secure", fixture::staticContent(200, {{"Content-Type", "text/plain"}}, "secret stream"));

    auto& defaults = platform::UserDefaults::standard();
    // The extraCAFile default is cleared first, so a value left from an earlier run cannot make
    // the first case pass.
    defaults.removeObject("extraCAFile");
    {
        Reader reader(server.url("/secure"));
        ASSERT_TRUE(reader.runUntil());
        EXPECT_TRUE(reader.failed);
        EXPECT_TRUE(reader.body.empty());
    }
    // With the server's certificate given as an extra CA, the same request succeeds.
    defaults.setString("extraCAFile", server.certificatePath());
    {
        Reader reader(server.url("/secure"));
        ASSERT_TRUE(reader.runUntil());
        EXPECT_TRUE(reader.ended) << reader.stream->errorDescription();
        EXPECT_EQ(reader.statusAtFirstBytes, 200);
        EXPECT_EQ(reader.body, "secret stream");
    }
    // The certificate names 127.0.0.1 and localhost; the host name is checked too.
    {
        // The URL names localhost, which the certificate also covers.
        Reader reader("https://localhost:" + std::to_string(server.port()) + "/secure");
        ASSERT_TRUE(reader.runUntil());
        EXPECT_TRUE(reader.ended) << reader.stream->errorDescription();
    }
    // The default is cleared again, so later tests see no extra CA.
    defaults.removeObject("extraCAFile");
}

TEST(HTTPReadStreamOpen, NothingListeningGivesAnErrorEvent) {
    uint16_t port = 0;
    {
        // Starting and then destroying a server yields a port that nothing listens on.
        FixtureServer server;
        ASSERT_TRUE(server.start());
        port = server.port();
    } // the port is free again and nothing listens on it
    Reader reader("http://127.0.0.1:" + std::to_string(port) + "/stream");
    ASSERT_TRUE(reader.opened);
    ASSERT_TRUE(reader.runUntil());
    EXPECT_TRUE(reader.failed);
    // A failed connection leaves statusCode() at 0, since no answer was received.
    EXPECT_EQ(reader.statusAtEnd, 0);
    EXPECT_FALSE(reader.stream->errorDescription().empty());
    EXPECT_EQ(reader.stream->failure(), StreamFailure::CouldNotConnect);
}

TEST(HTTPReadStreamOpen, UnknownHostSaysSo) {
    // A label longer than 63 bytes cannot be put into a name query: it fails without one.
    Reader reader("http://" + std::string(64, 'a') + ".invalid/stream");
    // open() succeeds; the failed lookup arrives later as an error event.
    ASSERT_TRUE(reader.opened);
    ASSERT_TRUE(reader.runUntil());
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(reader.stream->failure(), StreamFailure::HostNotFound);
}

TEST(HTTPReadStreamOpen, OnlyHttpAddressesMakeAStream) {
    for (const char* url :
         {"ftp://127.0.0.1/stream", "file:///etc/hostname", "mms://127.0.0.1/live", "", "127.0.0.1"}) {
        HTTPRequest request;
        request.url = url;
        // Other schemes, an empty string and an address without a scheme give no stream at all.
        EXPECT_EQ(HTTPReadStream::createForRequest(request), nullptr) << url;
    }
    // The scheme is matched regardless of letter case, so uppercase HTTPS is accepted.
    for (const char* url : {"http://127.0.0.1/", "HTTPS://127.0.0.1/"}) {
        HTTPRequest request;
        request.url = url;
        EXPECT_NE(HTTPReadStream::createForRequest(request), nullptr) << url;
    }
}
