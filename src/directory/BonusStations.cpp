/*
 * Builds the bonus directory's addresses from settings and turns its XML answers into Feed
 * records. Hosts and the branding domain are read again on every call, so a changed setting
 * applies to the next address. parseStationList runs StationListReader over a document within
 * depth and element bounds. readDeviceStations prefers the saved copy in Documents and falls back
 * to the bundled resource. saveRefreshedList decides whether a downloaded answer may become that
 * saved copy, and both file paths pass isSafeFileTerm first.
 */
#include "directory/BonusStations.h"

#include "core/Feed.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/XMLParser.h"
#include "platform/foundation/XMLParserDelegate.h"

namespace BonusStations {

namespace {

// All three host settings fall back to this, so by default every request goes to one local
// service.
constexpr const char* kDefaultHost = "127.0.0.1:8931";
constexpr size_t kSaveThreshold = 500; // bytes; shorter answers are error pages, not lists
constexpr const char* kPlaceholder = "No Stations Found";

// Looks the key up in the standard user defaults, handing over the fallback and the environment
// variable name; directoryDomain passes no variable.
std::string setting(const char* key, const char* fallback, const char* environment) {
    return platform::UserDefaults::standard().stringWithDefault(key, fallback, environment);
}

// Searching resumes after the inserted text, so a replacement that contains `from` is not replaced
// again: "a&b" with "&" to "%26" gives "a%26b". An empty `from` would match at every position,
// hence the early return.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class StationListReader : public platform::XMLParserDelegate {
public:
    explicit StationListReader(std::vector<std::shared_ptr<Feed>>& stations) : stations_(stations) {}

    void didStartElement(platform::XMLParser&, const std::string& name,
                         const platform::XMLAttributes& attributes) override {
        if (name != "station")
            return;
        auto station = std::make_shared<Feed>();
        if (auto stationName = attributes.value("name")) {
            const std::string cleaned = cleanStationName(*stationName);
            // The directory's placeholder row is dropped before anything is appended; a station
            // without a name attribute is still kept, with its description unset.
            if (cleaned == kPlaceholder)
                return;
            station->setCdescr(cleaned);
        }
        station->setCgenre(attributes.value("genre"));
        station->setClisteners(attributes.value("lc"));
        station->setCbitrate(attributes.value("br"));
        station->setCmount(attributes.value("ct"));
        // Every listed station gets status "1" and the ShoutCast source marker, whatever the list
        // says.
        station->setCstatus(std::string("1"));
        station->setCport(std::string(FeedSourceMarker::ShoutCast));
        station->setChost(tuneInAddress(attributes.value("id").value_or("")));
        stations_.push_back(std::move(station));
    }

private:
    std::vector<std::shared_ptr<Feed>>& stations_;
};

} // namespace

std::string mainHost() {
    return setting("bonusMainHost", kDefaultHost, "CORVANE_BONUS_MAIN_HOST");
}
std::string secondHost() {
    return setting("bonusSecondHost", kDefaultHost, "CORVANE_BONUS_SECOND_HOST");
}
std::string directoryHost() {
    return setting("bonusDirectoryHost", kDefaultHost, "CORVANE_BONUS_DIRECTORY_HOST");
}
std::string directoryDomain() {
    return setting("bonusDirectoryDomain", "SHOUTcast.com", nullptr);
}

std::string escapeTerm(const std::string& term) {
    // "#" would end the query ("Jazz#Blues" searched for "Jazz"), "+" reads as a blank and a
    // lone "%" as the start of an escape: they are escaped too, as the browser's search does.
    std::string escaped =
        platform::percentEscapeLegalURL(term, "#+%").value_or(platform::percentEscapeUTF8(term, {}, "#+"));
    // These run after the percent escaping, so the "%" they insert is not escaped a second time.
    replaceAll(escaped, "&", "%26");
    replaceAll(escaped, "/", "%2f");
    return escaped;
}

std::string proxyAddress(const std::string& term, Host host) {
    const std::string base = "http://" + (host == Host::Main ? mainHost() : secondHost());
    if (term == kTopTerm)
        return base + "/top500.php";
    return base + "/p.php?search=" + escapeTerm(term);
}

std::string tuneInAddress(const std::string& stationId) {
    // The id comes from a downloaded list: escaping what delimits a query keeps a strange id from
    // adding keys of its own, and leaves the directory's numbers as they are.
    return "http://" + directoryHost() +
           "/sbin/tunein-station.pls?id=" + platform::percentEscapeUTF8(stationId, {}, "&=?#+;/");
}

std::string cleanStationName(const std::string& name) {
    // Matching is exact and case-sensitive: with the default domain, "Jazz FM - [SHOUTcast.com]"
    // becomes "Jazz FM", while " - [shoutcast.com]" stays.
    const std::string domain = directoryDomain();
    std::string cleaned = name;
    replaceAll(cleaned, " - [" + domain + "]", "");
    replaceAll(cleaned, " - a " + domain + " member station", "");
    return cleaned;
}

bool parseStationList(const std::string& document, std::vector<std::shared_ptr<Feed>>& stations) {
    StationListReader reader(stations);
    platform::XMLParser parser(document);
    parser.setDelegate(&reader);
    // The bounds must be set before parse() to apply; on false, the stations appended up to that
    // point remain in the caller's vector.
    parser.setMaximumDepth(kMaximumListDepth);
    parser.setMaximumElements(kMaximumListElements);
    return parser.parse();
}

bool isSafeFileTerm(const std::string& term) {
    // An empty term passes and names ".xml" in either folder.
    return term.find('/') == std::string::npos && term.find("..") == std::string::npos &&
           term.find('\0') == std::string::npos;
}

std::optional<std::string> savedCopyPath(const std::string& term) {
    if (!isSafeFileTerm(term))
        return std::nullopt;
    return platform::documentsDirectory() + "/" + term + ".xml";
}

std::optional<std::string> bundledListPath(const std::string& term) {
    if (!isSafeFileTerm(term))
        return std::nullopt;
    return platform::resourcePath(term + ".xml");
}

std::optional<std::string> readDeviceList(const std::string& term) {
    // A saved copy that is missing or cannot be read as UTF-8 text falls through to the bundled
    // list; an unsafe term finds neither.
    if (auto saved = savedCopyPath(term))
        if (auto text = platform::readUTF8TextFile(*saved))
            return text;
    auto bundled = bundledListPath(term);
    if (!bundled)
        return std::nullopt;
    return platform::readFile(*bundled);
}

DeviceList readDeviceStations(const std::string& term) {
    DeviceList list;
    if (auto saved = savedCopyPath(term)) {
        if (auto text = platform::readUTF8TextFile(*saved)) {
            // A saved copy that parses is returned even when it holds no stations, with wellFormed
            // left at its default true.
            if (parseStationList(*text, list.stations))
                return list;
            platform::log("The kept list %s is no station list; reading the bundled one", saved->c_str());
            // Drops the stations read before the error, so the bundled list is not appended after
            // them.
            list.stations.clear();
        }
    }
    auto bundled = bundledListPath(term);
    if (!bundled)
        return list;
    // An unreadable bundled file leaves the list empty and wellFormed true; only a failed parse
    // sets it false.
    if (auto text = platform::readFile(*bundled))
        list.wellFormed = parseStationList(*text, list.stations);
    return list;
}

bool saveRefreshedList(const std::string& term, const std::string& answer, long statusCode) {
    // The cheapest check comes first: an answer of 500 bytes or fewer is turned down before the
    // status or the document is looked at.
    if (answer.size() <= kSaveThreshold)
        return false;
    // Only a list replaces the kept one: an error page (of any length), a broken document or
    // one without a single station would take the place of the good list at every later start.
    if (statusCode < 200 || statusCode > 299) {
        platform::log("Not keeping the refreshed list: the server answered %ld", statusCode);
        return false;
    }
    std::vector<std::shared_ptr<Feed>> stations;
    // The parsed stations serve only as a test and are discarded; the file keeps the answer text
    // as received.
    if (!parseStationList(answer, stations) || stations.empty()) {
        platform::logLine("Not keeping the refreshed list: it is not a station list");
        return false;
    }
    auto path = savedCopyPath(term);
    if (!path) {
        platform::logLine("Not keeping the refreshed list: its name would leave the Documents folder");
        return false;
    }
    std::string error;
    if (!platform::writeFileAtomically(*path, answer, &error)) {
        platform::log("Cannot keep the refreshed list %s: %s", path->c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace BonusStations
