// Turning a Feed into the player's stream address: the rules with injected loads, and the whole
// path with the real loader against a local server.
#include "player/FeedResolution.h"
#include "core/Feed.h"
#include "platform/foundation/UserDefaults.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace FeedResolution;
using platform::URLRequest;
using platform::URLResponse;

namespace {

// Answers from a table by address; records what was asked. An address not in the table gets no
// answer at all.
struct FakeLoads {
    // One canned reply: the status handed back through the response, and the body returned as the
    // loaded text.
    struct Answer {
        long status;
        std::string body;
    };
    std::map<std::string, Answer> answers;
    // Every request the load received, in order, including those that got no answer; tests count
    // these to prove that a load did or did not happen.
    std::vector<URLRequest> requests;

    // The returned load captures this, so the FakeLoads must stay alive for as long as the
    // resolver may call it; every test here keeps it in scope across the call.
    platform::URLLoader::SynchronousLoad load() {
        return [this](const URLRequest& request, URLResponse* response,
                      std::string* error) -> std::optional<std::string> {
            requests.push_back(request);
            auto it = answers.find(request.url);
            // An unknown address behaves like a failed connection: an error text if the caller
            // asked for one, and no body.
            if (it == answers.end()) {
                if (error)
                    *error = "Could not connect.";
                return std::nullopt;
            }
            // The response is filled only when the caller passes one, and its url echoes the
            // request, as if no redirect happened.
            if (response) {
                response->statusCode = it->second.status;
                response->url = request.url;
            }
            return it->second.body;
        };
    }
};

// Returns the first header whose name is exactly User-Agent, or nothing when the request has none,
// so the tests can tell an absent header from any value.
std::optional<std::string> userAgentOf(const URLRequest& request) {
    for (const auto& [field, value] : request.headerFields)
        if (field == "User-Agent")
            return value;
    return std::nullopt;
}

using Text = std::optional<std::string>;

// A playlist of twelve entries, File1 to File12, in order.
std::string twelveEntries() {
    std::string body = "[playlist]\nNumberOfEntries=12\n";
    for (int i = 1; i <= 12; ++i)
        body += "File" + std::to_string(i) + "=http://a:8000/" + std::to_string(i) + "\nTitle" +
                std::to_string(i) + "=Station " + std::to_string(i) + "\n";
    return body;
}

TEST(FeedResolution, StreamAddressRules) {
    const std::string pls = "http://h/list.pls?x=1";
    const std::string m3u = "http://h/a.m3u";
    // One resolution: the feed's three fields, the reply served for chost if any, the address
    // expected back and the cmount expected afterwards.
    struct Case {
        const char* name;
        Text chost, cport, cmount;
        std::optional<FakeLoads::Answer> answer; // for chost
        std::string expected;
        Text expectedMount;
        bool browserAgent; // the one request carries the browser "User-Agent"
    };
    // An empty expected address means the resolver returned an empty string, as for a PLS without
    // File1; the current address comes back only where a case says so, as for an M3U with no http
    // line, a relay without port or nothing set.
    const std::vector<Case> cases = {
        // Only the entry named File1 counts: File10, File11, ... contain "File1" too.
        {"File10 after File1 is not File1", pls, "User", std::nullopt,
         FakeLoads::Answer{200, "[playlist]\nFile1=http://a:8000/x\nFile10=http://b:8000/y\n"},
         "http://a:8000/x", "pls", true},
        {"twelve entries", pls, "User", std::nullopt, FakeLoads::Answer{200, twelveEntries()},
         "http://a:8000/1", "pls", true},
        {"File1 after File10 to File12", pls, "User", std::nullopt,
         FakeLoads::Answer{
             200, "File10=http://b/10\nFile11=http://b/11\nFile12=http://b/12\n File1 =http://a/1\n"},
         "http://a/1", "pls", true},
        {"File10 without File1 gives no candidate", pls, "User", "old",
         FakeLoads::Answer{200, "File10=http://b/10\nTitle1=File1=http://b/t\n"}, "", "pls", true},
        {"address ends at the second =", pls, "User", std::nullopt,
         FakeLoads::Answer{200, "File1=http://a/listen?sid=1"}, "http://a/listen?sid", "pls", true},
        {"CR before LF stays", pls, "User", "old",
         FakeLoads::Answer{200, "File1=http://a:8000/x\r\nTitle1=x\r\n"}, "http://a:8000/x\r", "pls", true},
        {"File1 without = gives no candidate", pls, "User", "old", FakeLoads::Answer{200, "File1\n"}, "",
         "pls", true},
        {"PLS without answer", pls, "User", "old", std::nullopt, "", "old", true},
        {"PLS status is not looked at", pls, "User", std::nullopt, FakeLoads::Answer{500, "File1=http://c/z"},
         "http://c/z", "pls", true},
        {"M3U 200: last http line", m3u, "User", std::nullopt,
         FakeLoads::Answer{200, "#EXTM3U\nhttp://a:8000/live\n"}, "http://a:8000/live", "pls", false},
        {"M3U 200 without http line keeps the address", m3u, "User", std::nullopt,
         FakeLoads::Answer{200, "#EXTM3U\n"}, "current", std::nullopt, false},
        {"M3U 404 gives chost", m3u, "User", std::nullopt, FakeLoads::Answer{404, "http://not/this"}, m3u,
         std::nullopt, false},
        {"M3U without answer gives chost", m3u, "User", std::nullopt, std::nullopt, m3u, std::nullopt, false},
        {"other extension is the stream itself", "http://h:8000/stream.mp3", "User", std::nullopt,
         std::nullopt, "http://h:8000/stream.mp3", std::nullopt, false},
        {"tune-in playlist, mount kept", "http://dir/tunein?id=5", "ShoutCast", "Station",
         FakeLoads::Answer{200, "File1=http://s:80/;\nFile2=http://t/\n"}, "http://s:80/;", "Station", true},
        {"tune-in playlist of twelve", "http://dir/tunein?id=5", "ShoutCast", "Station",
         FakeLoads::Answer{200, twelveEntries()}, "http://a:8000/1", "Station", true},
        {"tune-in without answer", "http://dir/tunein?id=5", "ShoutCast", "Station", std::nullopt, "",
         "Station", true},
        {"relay with mount", "h", "80", "/abc", std::nullopt, "http://h:80/abc", "/abc", false},
        {"relay, mount without /", "h", "80", "abc", std::nullopt, "http://h:80abc", "abc", false},
        {"relay without port", "h", std::nullopt, "/abc", std::nullopt, "current", "/abc", false},
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "current", std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed;
        feed.setChost(c.chost);
        feed.setCport(c.cport);
        feed.setCmount(c.cmount);
        FakeLoads loads;
        // The reply is keyed by chost, so cases without an answer take FakeLoads' failure path
        // rather than getting an empty body.
        if (c.answer)
            loads.answers[*c.chost] = *c.answer;
        // The second argument is the address now playing; cases expecting current show when the
        // resolver hands it back unchanged.
        Resolution r = resolveStreamAddress(feed, "current", loads.load());
        EXPECT_EQ(r.address, c.expected);
        EXPECT_EQ(feed.cmount(), c.expectedMount);
        EXPECT_FALSE(r.alert);
        // A load is expected only for a ShoutCast port or a chost equal to the PLS or M3U address;
        // for example, relay with mount (host h, port 80) expects no request, and each tune-in
        // case expects one to its own address.
        bool loadsPlaylist = c.cport == "ShoutCast" || (c.chost && (*c.chost == pls || *c.chost == m3u));
        ASSERT_EQ(loads.requests.size(), loadsPlaylist ? 1u : 0u);
        if (loadsPlaylist) {
            EXPECT_EQ(loads.requests[0].url, *c.chost);
            // Only PLS and tune-in requests should carry the browser agent; M3U requests should
            // carry no User-Agent header at all.
            EXPECT_EQ(userAgentOf(loads.requests[0]),
                      c.browserAgent ? Text(playlistUserAgent) : std::nullopt);
        }
    }
}

// The cases expect the text after the last dot of the last path component, cut at a question mark,
// with its case kept; a dot in an earlier directory counts for nothing, and a query holding a dot
// yields that query's extension.
TEST(FeedResolution, PlaylistExtension) {
    for (auto [address, extension] : std::vector<std::pair<std::string, std::string>>{
             {"http://h/list.pls?x=1", "pls"},
             {"http://h/a.m3u", "m3u"},
             {"http://h/a.M3U", "M3U"},
             {"http://h:8000/", "" /* last component "h:8000" */},
             {"http://h/dir.x/file", ""},
             {"http://h/a.pls?next=b.m3u", "m3u"},
             {"http://h/live", ""}}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(playlistExtension(address), extension);
    }
}

TEST(FeedResolution, DetailAnswerCompletesTheFeedLastOccurrenceWinsAndMissingAttributesUnset) {
    Feed feed;
    feed.setCid("77");
    feed.setChost("old-host");
    feed.setClat("1.0");
    feed.setCport(FeedSourceMarker::User);
    FakeLoads loads;
    // The fake answers the very address the resolver is expected to build from cid 77, so one
    // matching request proves which address was asked.
    const std::string detail = feedDetailAddress(feed);
    loads.answers[detail] = {200, R"(<response><feeds>
        <feed id="77" descr="County Fire" status="1" listeners="12" genre="Fire" mount="/f1" bitrate="16">
          <county id="3" name="X" lat="40.1" lon="-83.0"/>
          <relays><relay host="r1.test" port="80"/><relay host="r2.test" port="8000"/></relays>
          <other descr="ignored"/>
        </feed></feeds></response>)"};
    // Cid 77 is expected to send exactly one detail request, and the reply rewrites the feed
    // before the address is built.
    Resolution r = resolveStreamAddress(feed, "", loads.load());
    ASSERT_EQ(loads.requests.size(), 1u);
    EXPECT_EQ(loads.requests[0].url, detail);
    EXPECT_EQ(feed.cdescr(), "County Fire");
    EXPECT_EQ(feed.clat(), "40.1");
    EXPECT_EQ(feed.chost(), "r2.test");
    EXPECT_EQ(feed.cport(), "8000");
    EXPECT_EQ(r.address, "http://r2.test:8000/f1");
    // Labels come from descr and genre as given, then listeners 12 with LISTENERS appended and
    // bitrate 16 with KBPS appended.
    EXPECT_EQ(r.labels, (LabelTexts{"County Fire", "Fire", "12 LISTENERS", "16 KBPS"}));
    EXPECT_FALSE(r.alert);

    // A second feed element without listeners and a relay without port: both unset, so no address.
    loads.answers[detail] = {200, R"(<r><feed id="77" descr="A"/><feed id="77" descr="B" mount="/m"/>
        <relay host="r3.test"/></r>)"};
    // The second reply has two feed elements, of which the later sets descr B and mount /m, and a
    // relay without port, which leaves cport unset; with no port the current address kept comes
    // back, as in relay without port.
    r = resolveStreamAddress(feed, "kept", loads.load());
    EXPECT_EQ(feed.cdescr(), "B");
    EXPECT_EQ(feed.clisteners(), std::nullopt);
    EXPECT_EQ(feed.cport(), std::nullopt);
    EXPECT_EQ(feed.clat(), "40.1"); // no county element: kept
    EXPECT_EQ(r.address, "kept");
    EXPECT_EQ(r.labels, (LabelTexts{"B", std::nullopt, std::nullopt, std::nullopt}));
}

TEST(FeedResolution, BrokenDetailAlertsAndGoesOnEmptyCidSendsNothing) {
    Feed feed;
    feed.setCid("5");
    feed.setChost("h");
    feed.setCport("80");
    feed.setCmount("/old");
    FakeLoads loads;
    // The reply is cut off inside an unclosed relay element.
    loads.answers[feedDetailAddress(feed)] = {200,
                                              R"(<r><feed id="5" descr="D" mount="/new"/><relay host="g")"};
    Resolution r = resolveStreamAddress(feed, "", loads.load());
    EXPECT_EQ(r.alert, detailErrorAlert());
    EXPECT_EQ(r.address, "http://h:80/new");

    // No answer at all: no alert, fields as they were.
    FakeLoads silent;
    // With no reply the detail request is still sent once, yet no alert is raised and the feed
    // keeps what it had.
    r = resolveStreamAddress(feed, "", silent.load());
    EXPECT_FALSE(r.alert);
    EXPECT_EQ(silent.requests.size(), 1u);

    // An unset cid and an empty cid both skip the detail request, and the chost, having no
    // playlist extension, is the stream itself.
    for (Text cid : {Text(), Text("")}) {
        Feed plain;
        plain.setCid(cid);
        plain.setChost("http://h:8000/live");
        plain.setCport(FeedSourceMarker::User);
        FakeLoads none;
        r = resolveStreamAddress(plain, "", none.load());
        EXPECT_TRUE(none.requests.empty());
        EXPECT_EQ(r.address, "http://h:8000/live");
    }
}

TEST(FeedResolution, WithTheRealLoaderAgainstALocalServer) {
    fixture::FixtureServer server;
    server.route("/list.pls",
                 fixture::staticContent(
                     200, {{"Content-Type", "audio/x-scpls"}},
                     "[playlist]\r\nFile1=http://127.0.0.1:1/a\r\nFile10=http://127.0.0.1:1/b\r\n"));
    server.route("/list.m3u", fixture::staticContent(200, {{"Content-Type", "audio/x-mpegurl"}},
                                                     "#EXTM3U\nhttp://127.0.0.1:1/live\n"));
    server.route("/gone.m3u", fixture::staticContent(404, {}, "http://127.0.0.1:1/no"));
    server.route("/audio/", fixture::staticContent(200, {{"Content-Type", "text/xml"}},
                                                   "<r><feed id=\"9\" descr=\"Live\" mount=\"/m\"/>"
                                                   "<relay host=\"127.0.0.1\" port=\"1\"/></r>"));
    ASSERT_TRUE(server.start());
    // The real loader's function takes the place of FakeLoads::load, so these cases go over the
    // network to the fixture server.
    const auto load = &platform::URLLoader::sendSynchronousRequest;

    Feed pls;
    pls.setChost(server.url("/list.pls?x=1"));
    pls.setCport(FeedSourceMarker::User);
    // The PLS body uses CRLF endings and the address ends at the line feed, so the carriage return
    // stays, as in the CR before LF case; File10 is ignored.
    EXPECT_EQ(resolveStreamAddress(pls, "", load).address, "http://127.0.0.1:1/a\r");
    EXPECT_EQ(pls.cmount(), "pls");

    Feed m3u;
    m3u.setChost(server.url("/list.m3u"));
    m3u.setCport(FeedSourceMarker::User);
    EXPECT_EQ(resolveStreamAddress(m3u, "", load).address, "http://127.0.0.1:1/live");
    Feed gone;
    gone.setChost(server.url("/gone.m3u"));
    gone.setCport(FeedSourceMarker::User);
    // The 404 M3U gives back its own chost address, just as the M3U 404 case does with the fake.
    EXPECT_EQ(resolveStreamAddress(gone, "", load).address, server.url("/gone.m3u"));

    // directoryHost points detail requests at the fixture server; it is removed right after so
    // that later tests don't send their detail requests here.
    platform::UserDefaults::standard().setString("directoryHost",
                                                 "127.0.0.1:" + std::to_string(server.port()));
    Feed directory;
    directory.setCid("9");
    EXPECT_EQ(resolveStreamAddress(directory, "", load).address, "http://127.0.0.1:1/m");
    platform::UserDefaults::standard().removeObject("directoryHost");

    auto requests = server.requests();
    // Four requests in call order: the PLS, the M3U, the missing M3U and the detail request.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].headerField("User-Agent"), std::string(playlistUserAgent));
    // The M3U request reaches the server without the playlist agent, whatever the real loader
    // sends by default.
    EXPECT_NE(requests[1].headerField("User-Agent"), std::string(playlistUserAgent));
    // The detail request's target has the path /audio/ and a fixed query carrying feed id 9 and
    // type xml.
    EXPECT_EQ(requests[3].target, "/audio/?a=feed&feedId=9&type=xml&key=29384756");
}

} // namespace
