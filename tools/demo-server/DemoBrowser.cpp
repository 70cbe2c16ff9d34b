#include "DemoBrowser.h"

#include "support/fixture/Handlers.h"

#include <string>

namespace demo {

namespace {

// Escapes the four characters that matter in element text and double-quoted attributes; single
// quotes pass unchanged. It is applied only to the search term.
std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Turns %XX into one byte and '+' into a space. A '%' without two hex digits after it stays
// literal; for example, "%41" gives "A" and "%4" stays "%4".
std::string percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isxdigit(text[i + 1]) && isxdigit(text[i + 2])) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// The title goes unescaped into both <title> and <h1>, and every caller passes fixed text.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width\"><title>" + title + "</title><style>body{font:16px sans-serif;margin:12px}"
           "a{display:block;padding:8px 0}</style></head><body><h1>" + title + "</h1>" + body + "</body></html>";
}

// The returned handler is either registered directly or built and invoked at once inside a
// per-request route.
fixture::Handler html(std::string body) {
    return fixture::staticContent(200, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body));
}

// These links are shared by the index, the ad page and the search page.
const char* const kLinks = "<a href=\"/browser/streams.htm\">Stream and playlist links</a>"
                           "<a href=\"/browser/ads.htm\">A page with advertising</a>";

} // namespace

void addBrowserRoutes(fixture::FixtureServer& server) {
    server.route("/browser/", html(page("Corvane demo pages",
                                        "<p>Pages of the local demo server for trying the browser.</p>" +
                                            std::string(kLinks))));
    // The lambdas copy this pointer, so the server must outlive its routes.
    fixture::FixtureServer* s = &server;
    auto hostOf = [s](const fixture::Request& r) {
        auto host = r.headerField("Host");
        return host && !host->empty() ? *host : "127.0.0.1:" + std::to_string(s->port());
    };
    // This page is built per request because the vazor link embeds the host.
    server.route("/browser/streams.htm", [hostOf](const fixture::Request& r, fixture::Connection& c) {
        const std::string host = hostOf(r);
        html(page("Streams and playlists",
                  "<a href=\"/browser/demo-radio.pls\">Corvane Demo Radio (PLS playlist)</a>"
                  "<a href=\"/browser/demo-scanner.m3u\">Corvane Demo Scanner (M3U playlist)</a>"
                  "<a href=\"vazor://" + host + "/demo/aac\">Corvane Demo AAC (vazor link)</a>"
                  "<a href=\"/browser/live.m3u8\">A live list (.m3u8, shown as a page)</a>"
                  "<a href=\"/browser/\" target=\"_blank\">Back to the demo pages (new window)</a>"))(r, c);
    });
    // The playlist's single entry is the MP3 stream on the same host that served the playlist.
    server.route("/browser/demo-radio.pls", [hostOf](const fixture::Request& r, fixture::Connection& c) {
        fixture::staticContent(200, {{"Content-Type", "audio/x-scpls"}},
                               "[playlist]\nNumberOfEntries=1\nFile1=http://" + hostOf(r) +
                                   "/demo/mp3\nTitle1=Corvane Demo Radio\nLength1=-1\nVersion=2\n")(r, c);
    });
    server.route("/browser/demo-scanner.m3u", [hostOf](const fixture::Request& r, fixture::Connection& c) {
        fixture::staticContent(200, {{"Content-Type", "audio/x-mpegurl"}},
                               "#EXTM3U\nhttp://" + hostOf(r) + "/demo/scanner\n")(r, c);
    });
    // Served as an HTML page, not as a playlist.
    server.route("/browser/live.m3u8", html(page("A live list", "<p>Lists of this kind are not played from "
                                                                "the browser.</p>")));
    // Ad elements of every kind the browser hides, next to look-alikes it must leave alone. The
    // ad-network addresses are paths on this server that carry the network's name.
    server.route("/browser/ads.htm",
                 html(page("A page with advertising",
                           "<p id=\"story\">The story of the day.</p>"
                           "<div class=\"ad wide\" id=\"class-ad\">AD: buy now (class ad)</div>"
                           "<div id=\"wid_banner\">AD: banner (id wid_banner)</div>"
                           "<a id=\"network-ad\" href=\"/browser/?go=adserver.example/click\">AD: network link</a>"
                           "<div class=\"advertise\" id=\"advertise\">Advertise with us (stays)</div>"
                           "<div class=\"sponsorbar\" id=\"sponsor\">AD: sponsor bar</div>" +
                               std::string(kLinks))));
    // A leading "&" is added, so a q at the start of the query is found like a later one. For
    // example, "q=a%20b&x=1" finds "&q=" at 0; the original query from 2 on, cut at '&', gives
    // "a%20b", which decodes to "a b".
    server.route("/", [](const fixture::Request& r, fixture::Connection& c) {
        std::string q;
        const auto at = ("&" + r.query).find("&q=");
        if (at != std::string::npos) {
            q = r.query.substr(at + 2);
            q = percentDecode(q.substr(0, q.find('&')));
        }
        // The decoded term is escaped before insertion, and the id lets tests read it back from
        // the page.
        html(page("Search", "<p>Results for <b id=\"query\">" + htmlEscape(q) + "</b> on the demo server:</p>" +
                                std::string(kLinks)))(r, c);
    });
    // A separate fixed search page that takes no query.
    server.route("/m", html(page("Search", "<p>The search page for small screens.</p>")));
}

} // namespace demo
