// Synchronous loads and asynchronous connections against a local fixture server.
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLConnectionDelegate.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/UserInputBlocker.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using platform::URLConnection;
using platform::URLLoader;
using platform::URLRequest;
using platform::URLResponse;

namespace {

class URLLoading : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("/ok.txt",
                     fixture::staticContent(200, {{"Content-Type", "text/plain"}, {"X-Test", "yes"}},
                                            "hello\nworld\n"));
        server.route("/missing",
                     fixture::staticContent(404, {{"Content-Type", "text/html"}}, "<h1>gone</h1>"));
        server.route("/moved", fixture::redirect("/ok.txt"));
        server.route("/twice", fixture::redirect("/moved", 301));
        server.route("/stall", [](const fixture::Request&, fixture::Connection& c) { c.stall(); });
        // A head, then a piece every 50 ms until the server stops.
        server.route("/drip", [](const fixture::Request&, fixture::Connection& c) {
            if (!c.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"))
                return;
            while (c.write("drip\n") && c.sleepFor(0.05)) {
            }
        });
        // A head that never ends, a byte every 100 ms: never idle, never an answer.
        server.route("/trickle-head", [](const fixture::Request&, fixture::Connection& c) {
            if (!c.write("HTTP/1.1 200 OK\r\nX-Slow: "))
                return;
            while (c.write("a") && c.sleepFor(0.1)) {
            }
        });
        ASSERT_TRUE(server.start()) << server.error();
    }

    fixture::FixtureServer server;
};

// A port on 127.0.0.1 on which nothing listens.
std::string closedAddress() {
    fixture::FixtureServer gone;
    EXPECT_TRUE(gone.start());
    std::string url = gone.url("/x");
    gone.stop();
    return url;
}

TEST_F(URLLoading, SynchronousLoadAnswersBodyStatusAndHeadersAfterRedirects) {
    struct Case {
        const char* path;
        long status;
        const char* body;
        const char* finalPath;
    };
    for (const Case& c : {Case{"/ok.txt", 200, "hello\nworld\n", "/ok.txt"},
                          Case{"/missing", 404, "<h1>gone</h1>", "/missing"},
                          Case{"/moved", 200, "hello\nworld\n", "/ok.txt"},
                          Case{"/twice", 200, "hello\nworld\n", "/ok.txt"}}) {
        SCOPED_TRACE(c.path);
        URLResponse response;
        std::string error = "unset";
        auto body = URLLoader::sendSynchronousRequest(URLRequest(server.url(c.path)), &response, &error);
        ASSERT_TRUE(body) << error;
        EXPECT_EQ(*body, c.body);
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.url, server.url(c.finalPath));
        EXPECT_TRUE(error.empty());
    }
    URLResponse response;
    URLLoader::sendSynchronousRequest(URLRequest(server.url("/ok.txt")), &response, nullptr);
    EXPECT_EQ(response.valueForHTTPHeaderField("x-test"), "yes");
    EXPECT_EQ(response.valueForHTTPHeaderField("content-type"), "text/plain");
}

TEST_F(URLLoading, SynchronousLoadSendsTheGivenUserAgentOrItsOwn) {
    URLRequest custom(server.url("/ok.txt"));
    custom.setValueForHTTPHeaderField("Browser/1.0", "User-Agent");
    ASSERT_TRUE(URLLoader::sendSynchronousRequest(custom));
    ASSERT_TRUE(URLLoader::sendSynchronousRequest(URLRequest(server.url("/ok.txt"))));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headerField("User-Agent"), "Browser/1.0");
    auto own = requests[1].headerField("User-Agent");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->rfind("Corvane/", 0), 0u);
}

// Counts the clicks and key presses that reach it.
class InputTarget : public QObject {
public:
    int inputs = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress) {
            ++inputs;
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(URLLoading, StalledServerEndsAtTheTimeOutWhileMainLoopTimersKeepFiringAndInputIsDropped) {
    int ticks = 0;
    InputTarget target;
    // A click and a key press while the screen waits, sent and queued: neither is carried out,
    // during the wait or after it.
    auto timer = platform::Timer::scheduledTimer(0.05, true, [&] {
        if (++ticks != 2)
            return;
        QEvent click(QEvent::MouseButtonPress);
        QCoreApplication::sendEvent(&target, &click);
        QCoreApplication::postEvent(&target, new QEvent(QEvent::KeyPress));
    });
    URLResponse response;
    response.statusCode = 999;
    std::string error;
    auto body = URLLoader::sendSynchronousRequest(URLRequest(server.url("/stall"), 1.0), &response, &error);
    timer->invalidate();
    EXPECT_FALSE(body);
    EXPECT_EQ(error, "The server did not answer.");
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_GT(ticks, 1); // the main loop ran during the wait
    platform::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(target.inputs, 0);
    // Afterwards input arrives again.
    QEvent click(QEvent::MouseButtonPress);
    QCoreApplication::sendEvent(&target, &click);
    EXPECT_EQ(target.inputs, 1);
}

// The user may give up a wait for a server that does not answer: the give-up key ends it at once
// as unanswered (the load's own limit is far beyond the test's), and the wait is shown meanwhile.
// The key itself, like all other input, reaches nothing.
TEST_F(URLLoading, TheGiveUpKeyEndsAWaitForASilentServer) {
    std::vector<bool> shown;
    platform::UserInputBlocker::setWaitHooks({
        [](const QEvent& e) { return e.type() == QEvent::KeyPress; },
        [&](bool waiting) { shown.push_back(waiting); },
    });
    InputTarget target;
    // Pressed once the server holds the request: the wait is under way.
    auto timer = platform::Timer::scheduledTimer(0.05, true, [&] {
        if (!server.requests().empty() && target.inputs == 0)
            QCoreApplication::postEvent(&target, new QEvent(QEvent::KeyPress));
    });
    std::string error;
    auto body = URLLoader::sendSynchronousRequest(URLRequest(server.url("/stall"), 3600), nullptr, &error);
    timer->invalidate();
    platform::UserInputBlocker::setWaitHooks({});
    EXPECT_FALSE(body);
    EXPECT_EQ(error, "The server did not answer.");
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    platform::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(target.inputs, 0);
}

TEST_F(URLLoading, SynchronousLoadFailsWithoutServerAndOnUnverifiedCertificate) {
    fixture::FixtureServer tls(fixture::FixtureServer::Options{true, 0});
    tls.route("/ok.txt", fixture::staticContent(200, {}, "secret"));
    ASSERT_TRUE(tls.start()) << tls.error();
    for (const std::string& url :
         {closedAddress(), tls.url("/ok.txt"), std::string("file:///etc/hostname")}) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_FALSE(URLLoader::sendSynchronousRequest(URLRequest(url, 10), nullptr, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(URLLoading, SynchronousLoadOffTheMainThreadBlocksThatThread) {
    std::optional<std::string> body;
    std::thread worker([&] { body = URLLoader::sendSynchronousRequest(URLRequest(server.url("/moved"))); });
    worker.join();
    EXPECT_EQ(body, "hello\nworld\n");
}

// A server that accepts and never answers, loads that would wait ten minutes for it: cancelling
// their owner's cancellation, or every running load (as the program's end does), ends them at
// once; a load started with a cancelled cancellation never reaches the server.
TEST_F(URLLoading, CancelledLoadsEndAtOnceWhereverTheyWait) {
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything ? "every running load" : "the owner's loads");
        auto owner = std::make_shared<platform::LoadCancellation>();
        const size_t before = server.requests().size();
        std::vector<std::string> errors(3);
        std::vector<std::thread> workers;
        for (int i = 0; i < 3; ++i)
            workers.emplace_back([&, i] {
                URLRequest request(server.url("/stall"), 600.0);
                request.cancellation = owner;
                if (!URLLoader::sendSynchronousRequest(request, nullptr, &errors[i]))
                    return;
                errors[i] = "answered";
            });
        ASSERT_TRUE(server.waitForRequests(before + 3, 30.0));
        ASSERT_TRUE(platform::runMainLoopUntil([] { return URLLoader::runningLoadCount() == 3; }, 30.0));
        if (everything)
            URLLoader::cancelRunningLoads();
        else
            owner->cancel();
        for (auto& w : workers)
            w.join();
        for (const auto& e : errors)
            EXPECT_EQ(e, "The load was cancelled.");
        EXPECT_EQ(URLLoader::runningLoadCount(), 0u);
    }
    // Once cancelled, later loads of that owner do not start; loads of no owner run as before.
    auto gone = std::make_shared<platform::LoadCancellation>();
    gone->cancel();
    const size_t before = server.requests().size();
    std::string error;
    std::thread([&] {
        URLRequest request(server.url("/ok.txt"));
        request.cancellation = gone;
        EXPECT_FALSE(URLLoader::sendSynchronousRequest(request, nullptr, &error));
        EXPECT_EQ(URLLoader::sendSynchronousRequest(URLRequest(server.url("/ok.txt"))), "hello\nworld\n");
    }).join();
    EXPECT_EQ(error, "The load was cancelled.");
    EXPECT_EQ(server.requests().size(), before + 1);
}

// Records every callback as a line, for one or more connections.
class Recorder : public platform::URLConnectionDelegate {
public:
    void willSendRequest(URLConnection& c, const std::string& newURL, const URLResponse& redirect) override {
        add(c, "redirect " + std::to_string(redirect.statusCode) + " " + newURL);
    }
    void didReceiveResponse(URLConnection& c, const URLResponse& response) override {
        EXPECT_TRUE(platform::isMainThread());
        add(c, "response " + std::to_string(response.statusCode));
    }
    void didReceiveData(URLConnection& c, const std::string& data) override {
        EXPECT_TRUE(platform::isMainThread());
        bodies[&c] += data;
        if (onData)
            onData(c);
        else if (events.empty() || events.back() != name(c) + "data")
            add(c, "data");
    }
    void didFailWithError(URLConnection& c, const std::string& error) override {
        add(c, "fail");
        errors[&c] = error;
        ++ended;
    }
    void connectionDidFinishLoading(URLConnection& c) override {
        add(c, "finish");
        ++ended;
    }

    std::string name(URLConnection& c) { return names.count(&c) ? names[&c] + ":" : std::string(); }
    void add(URLConnection& c, const std::string& event) { events.push_back(name(c) + event); }

    std::map<const URLConnection*, std::string> names;
    std::map<const URLConnection*, std::string> bodies;
    std::map<const URLConnection*, std::string> errors;
    std::vector<std::string> events;
    std::function<void(URLConnection&)> onData;
    int ended = 0;
};

TEST_F(URLLoading, ConnectionReportsInOrderOnTheMainThreadAndTellsConnectionsApart) {
    Recorder recorder;
    auto a = URLConnection::start(URLRequest(server.url("/moved")), &recorder);
    auto b = URLConnection::start(URLRequest(server.url("/missing")), &recorder);
    recorder.names[a.get()] = "a";
    recorder.names[b.get()] = "b"; // nothing is delivered before the main loop runs
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return recorder.ended == 2; }, 20));

    std::vector<std::string> ofA, ofB;
    for (const std::string& e : recorder.events)
        (e[0] == 'a' ? ofA : ofB).push_back(e);
    EXPECT_EQ(ofA, (std::vector<std::string>{"a:redirect 302 " + server.url("/ok.txt"), "a:response 200",
                                             "a:data", "a:finish"}));
    EXPECT_EQ(ofB, (std::vector<std::string>{"b:response 404", "b:data", "b:finish"}));
    EXPECT_EQ(recorder.bodies[a.get()], "hello\nworld\n");
    EXPECT_EQ(recorder.bodies[b.get()], "<h1>gone</h1>");
}

TEST_F(URLLoading, ConnectionFailureIsReportedOnce) {
    Recorder recorder;
    auto c = URLConnection::start(URLRequest(closedAddress()), &recorder);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return recorder.ended == 1; }, 20));
    platform::runMainLoopFor(0.1);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"fail"}));
}

// A server that takes the connection and then says nothing, or trickles its head without ever
// ending it, is given up at the time-out with an error that says so; one that keeps sending its
// body runs on.
TEST_F(URLLoading, ConnectionWithoutAnAnswerWithinItsTimeOutFailsAsUnanswered) {
    Recorder recorder;
    auto silent = URLConnection::start(URLRequest(server.url("/stall"), 0.5), &recorder);
    auto trickle = URLConnection::start(URLRequest(server.url("/trickle-head"), 0.5), &recorder);
    auto drip = URLConnection::start(URLRequest(server.url("/drip"), 0.5), &recorder);
    recorder.names[silent.get()] = "silent";
    recorder.names[trickle.get()] = "trickle";
    recorder.names[drip.get()] = "drip";
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return recorder.ended == 2; }, 20));
    EXPECT_EQ(recorder.errors[silent.get()], "The server did not answer.");
    EXPECT_EQ(recorder.errors[trickle.get()], "The server did not answer.");
    EXPECT_EQ(recorder.errors.count(drip.get()), 0u);
    EXPECT_FALSE(recorder.bodies[drip.get()].empty());
    drip->cancel();
}

TEST_F(URLLoading, NothingArrivesAfterCancelOrAfterTheDelegateDropsTheConnection) {
    Recorder cancelled;
    auto c = URLConnection::start(URLRequest(server.url("/drip")), &cancelled);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return cancelled.bodies[c.get()].size() >= 10; }, 20));
    c->cancel();
    size_t seen = cancelled.events.size();
    platform::runMainLoopFor(0.3);
    EXPECT_EQ(cancelled.events.size(), seen);
    EXPECT_EQ(cancelled.ended, 0);

    // The delegate drops its only reference inside a callback, as a delegate that is done does.
    Recorder dropping;
    auto held = URLConnection::start(URLRequest(server.url("/drip")), &dropping);
    int pieces = 0;
    dropping.onData = [&](URLConnection& connection) {
        ++pieces;
        EXPECT_EQ(&connection, held.get());
        held.reset();
    };
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !held; }, 20));
    platform::runMainLoopFor(0.3);
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(dropping.ended, 0);
}

} // namespace

// "ICY 200 OK" answers, the head cut into two packets at every position: read as HTTP/1.0 when
// the request accepts them, refused otherwise; a plain HTTP answer is unchanged by the flag.
TEST_F(URLLoading, ICYAnswersAreReadWhenAcceptedWhereverTheHeadIsCut) {
    const std::string head = "ICY 200 OK\r\nicy-name:Test Station\r\ncontent-type: audio/mpeg\r\n\r\n";
    const std::string body = "\xff\xfb\x90\x64 audio bytes";
    for (size_t cut = 1; cut < head.size() + body.size(); ++cut) {
        const std::string all = head + body;
        const std::string path = "/icy" + std::to_string(cut);
        server.route(path, fixture::rawResponse({all.substr(0, cut), all.substr(cut)}));
        URLRequest request(server.url(path), 10);
        request.acceptsICYResponse = true;
        URLResponse response;
        std::string error;
        const auto got = URLLoader::sendSynchronousRequest(request, &response, &error);
        ASSERT_TRUE(got) << cut << " " << error;
        EXPECT_EQ(*got, body) << cut;
        EXPECT_EQ(response.statusCode, 200) << cut;
        EXPECT_EQ(response.valueForHTTPHeaderField("icy-name"), std::optional<std::string>("Test Station"))
            << cut;
    }
    server.route("/icy", fixture::rawResponse({head + body}));
    EXPECT_FALSE(URLLoader::sendSynchronousRequest(URLRequest(server.url("/icy"), 10)));
    URLRequest plain(server.url("/ok.txt"), 10);
    plain.acceptsICYResponse = true;
    EXPECT_EQ(URLLoader::sendSynchronousRequest(plain), std::optional<std::string>("hello\nworld\n"));
}

namespace {

// Answers that unpack or run past a load's size limit, and ones that just fit: the limit counts
// the bytes after content decoding, in synchronous loads and connections alike.
struct SizeRow {
    const char* name;
    std::function<fixture::Handler()> handler;
    size_t limit;          // the request's maximumBodyLength
    size_t expectedLength; // of the body when the load succeeds; 0: the load must fail
    bool icy = false;      // the request accepts "ICY 200 OK" answers
};

void PrintTo(const SizeRow& row, std::ostream* os) {
    *os << row.name;
}

std::string icyAnswer(size_t bodyBytes) {
    return "ICY 200 OK\r\nicy-name: Big\r\n\r\n" + std::string(bodyBytes, 'x');
}

const std::vector<SizeRow>& sizeRows() {
    static const std::vector<SizeRow> rows = {
        // 1 MB of gzip that unpacks into 1 GB, against the default limit.
        {"GzipBomb", [] { return fixture::compressionBomb("gzip", size_t(1) << 30); },
         URLRequest::documentBodyLimit, 0},
        {"DeflateBomb", [] { return fixture::compressionBomb("deflate", size_t(256) << 20); },
         URLRequest::documentBodyLimit, 0},
        {"EndlessBody",
         [] {
             return fixture::endlessBody({{"Content-Type", "application/json"}}, "[1,2,3],");
         },
         URLRequest::documentBodyLimit, 0},
        {"GzipOneByteOver", [] { return fixture::compressionBomb("gzip", 100001); }, 100000, 0},
        {"GzipExactlyAtTheLimit", [] { return fixture::compressionBomb("gzip", 100000); }, 100000, 100000},
        {"DeflateUnderTheLimit", [] { return fixture::compressionBomb("deflate", 99999); }, 100000, 99999},
        {"PlainOneByteOver", [] { return fixture::staticContent(200, {}, std::string(100001, 'y')); }, 100000,
         0},
        {"IcyAnswerOver", [] { return fixture::rawResponse({icyAnswer(100001)}); }, 100000, 0, true},
        {"IcyAnswerAtTheLimit", [] { return fixture::rawResponse({icyAnswer(100000)}); }, 100000, 100000,
         true},
        {"UnlimitedTakesAll", [] { return fixture::compressionBomb("gzip", 6 << 20); }, 0, 6 << 20},
    };
    return rows;
}

class URLLoadSizeLimit : public ::testing::TestWithParam<SizeRow> {
protected:
    void SetUp() override {
        server.route("/answer", GetParam().handler());
        ASSERT_TRUE(server.start()) << server.error();
    }
    URLRequest request() const {
        URLRequest r(server.url("/answer"), 60);
        r.maximumBodyLength = GetParam().limit;
        r.acceptsICYResponse = GetParam().icy;
        return r;
    }
    fixture::FixtureServer server;
};

TEST_P(URLLoadSizeLimit, SynchronousLoadTakesTheBodyOnlyWithinItsLimit) {
    const SizeRow& row = GetParam();
    URLResponse response;
    std::string error;
    const auto body = URLLoader::sendSynchronousRequest(request(), &response, &error);
    if (row.expectedLength) {
        ASSERT_TRUE(body) << error;
        EXPECT_EQ(body->size(), row.expectedLength);
    } else {
        EXPECT_FALSE(body) << body->size() << " bytes";
        EXPECT_NE(error.find("larger than"), std::string::npos) << error;
        EXPECT_EQ(response.statusCode, 0);
    }
}

TEST_P(URLLoadSizeLimit, ConnectionFailsPastItsLimitAfterNoMoreThanTheLimit) {
    const SizeRow& row = GetParam();
    Recorder recorder;
    auto c = URLConnection::start(request(), &recorder);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return recorder.ended == 1; }, 60));
    platform::runMainLoopFor(0.1);
    const std::string& body = recorder.bodies[c.get()];
    ASSERT_FALSE(recorder.events.empty());
    if (row.expectedLength) {
        EXPECT_EQ(recorder.events.back(), "finish");
        EXPECT_EQ(body.size(), row.expectedLength);
    } else {
        EXPECT_EQ(recorder.events.back(), "fail");
        EXPECT_LE(body.size(), row.limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, URLLoadSizeLimit, ::testing::ValuesIn(sizeRows()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
