/*
 * Answers scanner-directory queries from fixed tables of countries, states and counties and from a
 * list of 100 feeds that is built once, on first use. answerDirectoryRequest reads the query's
 * fields, checks the key and picks a reply by the "a" field. The replies are XML, built from the
 * attribute and document helpers, which escape every value. The one exception is the near-me list,
 * which is JSON. addDirectoryRoutes puts that function on the "/audio/" path and gives it the
 * server's port, read again on each request, for the feeds' relay.
 */
#include "DemoDirectory.h"

#include "DemoXml.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/Request.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace demo {

namespace {

struct Country {
    const char* id;
    const char* name;
    const char* code;
};
struct State {
    const char* id;
    const char* name;
    const char* code;
    const char* countryId;
};
struct County {
    const char* id;
    const char* name;
    const char* type;
    const char* stateId;
    const char* lat;
    const char* lon;
};
struct Feed {
    std::string id;
    std::string descr;
    std::optional<std::string> status; // one feed leaves it out, as some real records do
    std::string genre;
    int listeners;
    std::string mount; // one of the demo streams; the feed's own mount is this + "/" + id
    std::string bitrate;
    std::string countyId; // empty: listed only in the top 100
};

// Ids are strings that are compared as text with State::countryId and with the query's "coid"
// value.
const std::vector<Country> kCountries = {
    {"1", "United States", "US"},
    {"2", "Canada", "CA"},
    {"3", "Australia", "AU"},
};

const std::vector<State> kStates = {
    {"14", "Illinois", "IL", "1"},          {"36", "Ohio", "OH", "1"},
    {"6", "California", "CA", "1"},         {"101", "Ontario", "ON", "2"},
    {"102", "British Columbia", "BC", "2"}, {"201", "New South Wales", "NSW", "3"},
};

// Latitude and longitude are kept as text and go unquoted into the near-me JSON, so each must be
// valid number text.
const std::vector<County> kCounties = {
    {"600", "Cook", "1", "14", "41.84", "-87.82"},
    {"601", "Lake", "1", "14", "42.35", "-87.98"},
    {"602", "DuPage", "1", "14", "41.85", "-88.09"},
    {"610", "Franklin", "1", "36", "39.97", "-83.01"},
    {"611", "Cuyahoga", "1", "36", "41.43", "-81.67"},
    {"620", "Los Angeles", "1", "6", "34.05", "-118.24"},
    {"621", "San Francisco", "1", "6", "37.77", "-122.42"},
    {"700", "Toronto", "2", "101", "43.65", "-79.38"},
    {"710", "Greater Vancouver", "2", "102", "49.25", "-123.10"},
    {"800", "Sydney", "2", "201", "-33.87", "151.21"},
};

const char* const kScanner = "/demo/scanner";
const char* const kMp3 = "/demo/mp3";
const char* const kAac = "/demo/aac";

std::vector<Feed> makeFeeds() {
    std::vector<Feed> feeds = {
        {"1001", "Chicago Police Zone 10", "1", "Public Safety", 412, kScanner, "16", "600"},
        {"1002", "Chicago Fire Department", "1", "Fire", 288, kScanner, "16", "600"},
        {"1003", "Cook County Sheriff", "0", "Law", 0, kScanner, "16", "600"},
        {"1004",
         "Lake County Sheriff, Fire Protection Districts, Emergency Medical Services and Public Works "
         "Dispatch",
         "1", "Public Safety", 97, kMp3, "128", "601"},
        {"1005", "DuPage County Aviation", std::nullopt, "Aviation", 15, kAac, "64", "602"},
        {"1010", "Columbus Police and Fire", "1", "Public Safety", 154, kScanner, "16", "610"},
        {"1011", "Cleveland Police", "0", "Law", 0, kScanner, "16", "611"},
        {"1020", "LAPD Valley Bureau", "1", "Law", 375, kScanner, "16", "620"},
        {"1021", "San Francisco Fire", "1", "Fire", 122, kMp3, "128", "621"},
        {"1030", "Toronto Police Service", "1", "Law", 201, kScanner, "16", "700"},
        {"1040", "Vancouver Fire Rescue", "0", "Fire", 0, kScanner, "16", "710"},
        {"1050", "NSW Rural Fire Service", "1", "Fire", 88, kAac, "64", "800"},
    };
    // Enough further feeds for a full top 100, each on a demo stream.
    const char* const mounts[] = {kScanner, kMp3, kAac};
    // The 12 feeds above leave 88 to add, so n runs from 1 to 88, giving ids 2001 to 2088. For
    // n=1: status "1", 79 listeners, the mp3 mount and bitrate "64". For n=3: the scanner mount
    // and "16". For n=7: status "0". From n=80 on, listeners stay at 0.
    for (int n = 1; feeds.size() < 100; ++n) {
        feeds.push_back({std::to_string(2000 + n), "Demo Relay " + std::to_string(n), n % 7 ? "1" : "0",
                         "Public Safety", std::max(0, 80 - n), mounts[n % 3], n % 3 == 0 ? "16" : "64", ""});
    }
    return feeds;
}

const std::vector<Feed>& allFeeds() {
    // A function-local static, so it is built on the first call, and C++ makes that first build
    // thread-safe. feedList keeps pointers into it, which stay valid because the vector is never
    // changed.
    static const std::vector<Feed> feeds = makeFeeds();
    return feeds;
}

std::string attribute(const char* name, const std::string& value) {
    // The leading space lets attributes be joined straight after the element name.
    return std::string(" ") + name + "=\"" + xmlEscaped(value) + "\"";
}

// Every XML reply has the shape response > listName > elements, even when elements is empty.
std::string document(const std::string& listName, const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response><" + listName + ">\n" + elements + "</" +
           listName + "></response>\n";
}

std::string feedListElement(const Feed& feed) {
    std::string element = "<feed" + attribute("id", feed.id) + attribute("descr", feed.descr);
    // A feed with no status leaves the attribute out instead of writing an empty one.
    if (feed.status)
        element += attribute("status", *feed.status);
    return element + attribute("genre", feed.genre) + attribute("listeners", std::to_string(feed.listeners)) +
           "/>\n";
}

// Feeds chosen by `take`, most listened first.
template <class Take> std::string feedList(Take take, size_t limit) {
    std::vector<const Feed*> chosen;
    for (const Feed& feed : allFeeds())
        if (take(feed))
            chosen.push_back(&feed);
    // A stable sort keeps feeds with equal listener counts in table order. For example, the
    // 0-listener feeds come out as 1003, 1011, 1040 and then 2080 to 2088.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Feed* a, const Feed* b) { return a->listeners > b->listeners; });
    // SIZE_MAX as the limit means nothing is cut.
    if (chosen.size() > limit)
        chosen.resize(limit);
    std::string elements;
    for (const Feed* feed : chosen)
        elements += feedListElement(*feed);
    return document("feeds", elements);
}

// A linear scan; the relay feeds' empty countyId matches no county, so they get nullptr.
const County* countyById(const std::string& id) {
    for (const County& county : kCounties)
        if (id == county.id)
            return &county;
    return nullptr;
}

// Finds the one feed with this id. Its mount is the stream path plus "/" plus the id (1004 gives
// "/demo/mp3/1004"). An unknown id gives an empty feeds list.
std::string feedDetail(const std::string& feedId, uint16_t relayPort) {
    for (const Feed& feed : allFeeds()) {
        if (feed.id != feedId)
            continue;
        std::string element = "<feed" + attribute("id", feed.id) + attribute("descr", feed.descr);
        if (feed.status)
            element += attribute("status", *feed.status);
        element += attribute("listeners", std::to_string(feed.listeners)) + attribute("genre", feed.genre) +
                   attribute("mount", feed.mount + "/" + feed.id) + attribute("bitrate", feed.bitrate) +
                   ">\n";
        if (const County* county = countyById(feed.countyId))
            element += "<county" + attribute("id", county->id) + attribute("name", county->name) +
                       attribute("lat", county->lat) + attribute("lon", county->lon) + "/>\n";
        // The relay always names this machine and the port passed in, so the player connects back
        // to this server.
        element += "<relay" + attribute("host", "127.0.0.1") + attribute("port", std::to_string(relayPort)) +
                   "/>\n</feed>\n";
        return document("feeds", element);
    }
    return document("feeds", "");
}

// Quotes the text and puts a backslash before each '"' and '\\'; every other byte is copied as is.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The near-me list: every feed with the counties it covers (their positions), as JSON.
std::string nearMeFeeds() {
    // id, status, bitrate, listeners, lat and lon go in as bare numbers. A missing status is
    // written as 0, and a feed with no county gets an empty "Counties" array.
    std::string body = "{\"Feeds\":[";
    bool first = true;
    for (const Feed& feed : allFeeds()) {
        // A newline goes before the first entry and a comma plus newline before each later one, so
        // no comma trails.
        body += first ? "\n" : ",\n";
        first = false;
        body += "{\"id\":" + feed.id + ",\"descr\":" + jsonText(feed.descr) +
                ",\"status\":" + feed.status.value_or("0") + ",\"bitrate\":" + feed.bitrate +
                ",\"listeners\":" + std::to_string(feed.listeners) + ",\"genre\":" + jsonText(feed.genre) +
                ",\"Counties\":[";
        if (const County* county = countyById(feed.countyId))
            body += std::string("{\"id\":") + county->id + ",\"name\":" + jsonText(county->name) +
                    ",\"lat\":" + county->lat + ",\"lon\":" + county->lon + "}";
        body += "]}";
    }
    return body + "\n]}\n";
}

DirectoryAnswer xml(std::string body) {
    return {200, "text/xml; charset=utf-8", std::move(body)};
}

} // namespace

DirectoryAnswer answerDirectoryRequest(const std::string& query, uint16_t relayPort,
                                       const std::string& apiKey) {
    // Each call looks the key up again in the raw query text.
    auto value = [&](const char* key) { return fixture::queryValue(query, key); };
    // The near-me check comes before the general key check, so kNearMeApiKey is accepted only for
    // this request.
    if (value("type") == "json" && value("a") == "feeds") {
        if (value("key") != apiKey && value("key") != kNearMeApiKey)
            return {403, "text/plain", "Invalid API key\n"};
        return {200, "application/json", nearMeFeeds()};
    }
    // Every other request needs exactly the configured key.
    if (value("key") != apiKey)
        return {403, "text/plain", "Invalid API key\n"};
    if (value("type") != "xml")
        return {400, "text/plain", "Unsupported type\n"};

    const std::string what = value("a");
    if (what == "countries") {
        std::string elements;
        for (const Country& c : kCountries)
            elements += "<country" + attribute("name", c.name) + attribute("id", c.id) +
                        attribute("code", c.code) + "/>\n";
        return xml(document("countries", elements));
    }
    if (what == "states") {
        // For example, coid "2" lists Ontario and British Columbia; an unknown id gives an empty
        // list.
        const std::string countryId = value("coid");
        std::string elements;
        for (const State& s : kStates)
            if (countryId == s.countryId)
                elements += "<state" + attribute("name", s.name) + attribute("id", s.id) +
                            attribute("code", s.code) + "/>\n";
        return xml(document("states", elements));
    }
    if (what == "counties") {
        // For example, stid "14" lists Cook, Lake and DuPage.
        const std::string stateId = value("stid");
        std::string elements;
        for (const County& c : kCounties)
            if (stateId == c.stateId)
                elements += "<county" + attribute("name", c.name) + attribute("id", c.id) +
                            attribute("type", c.type) + "/>\n";
        return xml(document("counties", elements));
    }
    if (what == "county") {
        const std::string countyId = value("ctid");
        // For example, ctid "600" gives 1001 (412 listeners), 1002 (288) and 1003 (0), in that
        // order, with no limit.
        return xml(feedList([&](const Feed& f) { return f.countyId == countyId; }, SIZE_MAX));
    }
    // Only without a state id; all 100 feeds qualify, so the reply is the full list sorted by
    // listeners.
    if (what == "feeds" && value("top") == "100" && value("stid").empty())
        return xml(feedList([](const Feed&) { return true; }, 100));
    // Keeps only feeds whose county lies in the state, so the countyless relay feeds drop out. For
    // stid "14": 1001, 1002, 1004, 1005, 1003.
    if (what == "feeds" && value("top") == "500") {
        const std::string stateId = value("stid");
        return xml(feedList(
            [&](const Feed& f) {
                const County* county = countyById(f.countyId);
                return county && stateId == county->stateId;
            },
            500));
    }
    if (what == "feed")
        return xml(feedDetail(value("feedId"), relayPort));
    // Any other value of "a", or a "feeds" request with another "top", gets 400.
    return {400, "text/plain", "Unknown request\n"};
}

void addDirectoryRoutes(fixture::FixtureServer& server, const std::string& apiKey) {
    // The server is captured by reference and the key by copy. The port is read per request
    // because routes are added before the server starts.
    server.routePrefix(
        "/audio/", [&server, apiKey](const fixture::Request& request, fixture::Connection& connection) {
            const DirectoryAnswer answer = answerDirectoryRequest(request.query, server.port(), apiKey);
            // Builds a one-off static handler for this answer and runs it at once on this
            // connection.
            fixture::staticContent(answer.status, {{"Content-Type", answer.contentType}},
                                   answer.body)(request, connection);
        });
}

} // namespace demo
