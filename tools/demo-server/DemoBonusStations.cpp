/*
 * Serves a fixed built-in station table in three forms. The station table feeds stationList, which
 * sorts by listeners and escapes each element, for the two list paths; the playlist path builds a
 * PLS text from one table entry. answerBonusRequest picks the form by exact path. addBonusRoutes
 * registers each of the three paths on a fixture server, calls answerBonusRequest with that
 * server's port, and turns the answer into a static response.
 */
#include "DemoBonusStations.h"

#include "DemoXml.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/Request.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace demo {

namespace {

// Every field points at a string literal or a constant below. stationElement tests mount by
// pointer identity against kAac, so mount must be one of the three constants, not an equal string
// held elsewhere.
struct Station {
    const char* id;
    const char* name; // some carry the directory's branding, as real answers do
    const char* genre;
    int listeners;
    const char* mount; // the demo stream it plays
    const char* bitrate;
    const char* title; // "now playing"
};

// These pointers are compared by identity, not by content, when a station's mt attribute is
// chosen.
const char* const kMp3 = "/demo/mp3";
const char* const kScanner = "/demo/scanner";
const char* const kAac = "/demo/aac";

// Listener counts decide list order, since stable_sort keeps this table's order only among equal
// counts. Ids are matched as exact strings by the playlist path.
const std::vector<Station> kStations = {
    {"70011", "Lamplight Alternative - [SHOUTcast.com]", "Alternative", 842, kMp3, "128", "The Lamplighters - Night Shift on Fifth"},
    {"70012", "Harbour Indie Radio", "Alternative", 311, kAac, "64", "Mara Quill - Don't Wake the Harbour"},
    {"70013", "Copper Skies FM - a SHOUTcast.com member station", "Alternative", 97, kMp3, "128", "Dispatch Nine - Copper Skies"},
    {"70021", "Delta Night Blues", "Blues", 265, kMp3, "128", "Juniper Vale - All Units Home"},
    {"70022", "Crossroads Blues Hour - [SHOUTcast.com]", "Blues", 58, kScanner, "16", "The Lamplighters - Night Shift on Fifth"},
    {"70031", "Quiet Hall Classical", "Classical", 1204, kMp3, "128", "Mara Quill - Don't Wake the Harbour"},
    {"70032", "Baroque & Beyond", "Classical", 402, kAac, "64", "Juniper Vale - All Units Home"},
    {"70033", "Sonata Stream - a SHOUTcast.com member station", "Classical", 77, kMp3, "128", "Dispatch Nine - Copper Skies"},
    {"70041", "Prairie Country 24/7", "Country", 530, kMp3, "128", "Juniper Vale - All Units Home"},
    {"70042", "Back Porch Country - [SHOUTcast.com]", "Country", 144, kScanner, "16", "The Lamplighters - Night Shift on Fifth"},
    {"70051", "Orbital Beats", "Electronic", 1570, kAac, "64", "Caf\xc3\xa9 Orbital - Se\xc3\xb1" "ales del Norte"},
    {"70052", "Deep Circuit Radio - [SHOUTcast.com]", "Electronic", 688, kMp3, "128", "Dispatch Nine - Copper Skies"},
    {"70053", "Night Grid Ambient", "Electronic", 203, kAac, "64", "Mara Quill - Don't Wake the Harbour"},
    {"70061", "Blue Lantern Jazz", "Jazz", 910, kMp3, "128", "Mara Quill - Don't Wake the Harbour"},
    {"70062", "Smooth Harbour Jazz - a SHOUTcast.com member station", "Jazz", 356, kAac, "64", "The Lamplighters - Night Shift on Fifth"},
    {"70063", "Bebop Basement", "Jazz", 88, kMp3, "128", "Juniper Vale - All Units Home"},
    {"70071", "City Desk News", "News", 725, kScanner, "16", "City Desk - Top of the Hour"},
    {"70072", "World Report Talk - [SHOUTcast.com]", "News", 190, kScanner, "16", "World Report - Morning Edition"},
    {"70081", "Classic Rock Garage", "Rock", 1333, kMp3, "128", "Dispatch Nine - Copper Skies"},
    {"70082", "Heavy Skies Rock - [SHOUTcast.com]", "Rock", 612, kMp3, "128", "The Lamplighters - Night Shift on Fifth"},
    {"70083", "Roadhouse Rock Radio", "Rock", 240, kAac, "64", "Juniper Vale - All Units Home"},
};

// The cast to unsigned char keeps tolower's argument in its valid range for bytes above 0x7F.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// mt is audio/aacp for the AAC mount and audio/mpeg for both the MP3 and scanner mounts. Names,
// genres and titles are escaped, while id, bitrate and count are digits. For example, station
// 70061 gives name="Blue Lantern Jazz" mt="audio/mpeg" id="70061" br="128" genre="Jazz" and
// lc="910".
std::string stationElement(const Station& s) {
    return "<station name=\"" + xmlEscaped(s.name) + "\" mt=\"" +
           (s.mount == kAac ? std::string("audio/aacp") : std::string("audio/mpeg")) + "\" id=\"" + s.id +
           "\" br=\"" + s.bitrate + "\" genre=\"" + xmlEscaped(s.genre) + "\" ct=\"" +
           xmlEscaped(s.title) + "\" lc=\"" + std::to_string(s.listeners) + "\"/>\n";
}

// The vector is taken by value, so sorting it by descending listener count leaves the caller's
// order alone.
std::string stationList(std::vector<const Station*> stations) {
    std::stable_sort(stations.begin(), stations.end(),
                     [](const Station* a, const Station* b) { return a->listeners > b->listeners; });
    // The tunein element names the playlist path that this file also answers.
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<stationlist>\n"
                       "<tunein base=\"/sbin/tunein-station.pls\"/>\n";
    // The placeholder's id 0 matches no station, so asking for its playlist gets the 404 answer.
    if (stations.empty())
        body += "<station name=\"No Stations Found\" mt=\"audio/mpeg\" id=\"0\" br=\"0\" genre=\"\" ct=\"\" "
                "lc=\"0\"/>\n";
    for (const Station* s : stations)
        body += stationElement(*s);
    return body + "</stationlist>\n";
}

BonusAnswer xml(std::string body) {
    return {200, "text/xml; charset=utf-8", std::move(body)};
}

} // namespace

BonusAnswer answerBonusRequest(const std::string& path, const std::string& query, uint16_t streamPort) {
    // The query is ignored here, so every table entry is listed.
    if (path == "/top500.php") {
        std::vector<const Station*> all;
        for (const Station& s : kStations)
            all.push_back(&s);
        return xml(stationList(all));
    }
    if (path == "/p.php") {
        // The term and fields are lowercased, and an empty or missing term matches nothing. A
        // genre must equal the whole term, while a name need only contain it. For example,
        // "harbour" finds Smooth Harbour Jazz (356) and Harbour Indie Radio (311) in that order,
        // and titles are not searched.
        const std::string term = lower(fixture::queryValue(query, "search"));
        std::vector<const Station*> found;
        for (const Station& s : kStations)
            if (!term.empty() && (lower(s.genre) == term || lower(s.name).find(term) != std::string::npos))
                found.push_back(&s);
        return xml(stationList(found));
    }
    if (path == "/sbin/tunein-station.pls") {
        // The id must equal a table id exactly. A missing id matches none and falls through to the
        // 404.
        const std::string id = fixture::queryValue(query, "id");
        for (const Station& s : kStations) {
            if (id != s.id)
                continue;
            return {200, "audio/x-scpls",
                    "[playlist]\nnumberofentries=1\nFile1=http://127.0.0.1:" + std::to_string(streamPort) + s.mount +
                        "/" + s.id + "\nTitle1=" + s.name + "\nLength1=-1\nVersion=2\n"};
        }
        return {404, "text/plain", "Unknown station\n"};
    }
    return {404, "text/plain", "Not found\n"};
}

void addBonusRoutes(fixture::FixtureServer& server) {
    // Only these three paths are registered. Each route holds the server by reference, so the
    // server must outlive its routes, and the port is read per request.
    for (const char* path : {"/top500.php", "/p.php", "/sbin/tunein-station.pls"}) {
        server.route(path, [&server](const fixture::Request& request, fixture::Connection& connection) {
            const BonusAnswer answer = answerBonusRequest(request.path, request.query, server.port());
            // staticContent builds a one-off handler, which is invoked at once for this request
            // and connection.
            fixture::staticContent(answer.status, {{"Content-Type", answer.contentType}},
                                   answer.body)(request, connection);
        });
    }
}

} // namespace demo
