#pragma once
// The bonus internet-radio directory as the station-list screens use it: where its lists come
// from, how its station lists are read, and where a refreshed list is kept.
//
// Hosts are settings, so the program can be pointed at the real services (the local demo
// service by default):
//   "bonusMainHost"      the maker's main web host with the proxy pages (first loads);
//                        else CORVANE_BONUS_MAIN_HOST, else "127.0.0.1:8931"
//   "bonusSecondHost"    the maker's second web host (reloads);
//                        else CORVANE_BONUS_SECOND_HOST, else "127.0.0.1:8931"
//   "bonusDirectoryHost" the directory's own host, which answers the tune-in playlists;
//                        else CORVANE_BONUS_DIRECTORY_HOST, else "127.0.0.1:8931"
//   "bonusDirectoryDomain" the directory's domain name in the branding it adds to station names
//                        (default "SHOUTcast.com")
//
// Threads: any (pure functions and settings reads), except where noted.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Feed;

namespace BonusStations {

// The top list's term; any other term is a genre's name or a search text.
inline constexpr const char* kTopTerm = "top500";

std::string mainHost();
std::string secondHost();
std::string directoryHost();
std::string directoryDomain();

// The search text as the proxy page's "search" value: percent-escaped as URL text (a blank
// becomes "%20"; the characters a URL may hold stay), then every "&" as "%26" and every "/" as
// "%2f". Text outside ASCII is escaped byte by byte as UTF-8.
std::string escapeTerm(const std::string& term);

enum class Host { Main, Second };
// "http://<host>/top500.php" for the top list, else "http://<host>/p.php?search=<escaped term>".
std::string proxyAddress(const std::string& term, Host host);

// The tune-in playlist of a station: "http://<directory host>/sbin/tunein-station.pls?id=<id>".
std::string tuneInAddress(const std::string& stationId);

// The station's name without the directory's branding: " - [<domain>]" and
// " - a <domain> member station", wherever they stand.
std::string cleanStationName(const std::string& name);

// What a station list may hold at most: the directory's lists are a few levels deep and hold
// hundreds of stations, and a 4 MB answer of real stations holds some 25,000 elements. A document
// past either bound is no station list (reading a million nested elements takes seconds).
inline constexpr size_t kMaximumListDepth = 32;
inline constexpr size_t kMaximumListElements = 50000;

// Reads a station-list document: each "station" element start, at any depth and in document
// order, appends a Feed (the directory's placeholder "No Stations Found" excepted). Answers false
// when the document is not well-formed or goes past the bounds above; the stations before the
// error (or the bound) have been appended.
bool parseStationList(const std::string& document, std::vector<std::shared_ptr<Feed>>& stations);

// A term names a file in the Documents folder ("<term>.xml") and a list among the program's
// resources; a term that could name a file elsewhere (one holding "/", "..", or a NUL) names none.
bool isSafeFileTerm(const std::string& term);
// Where a refreshed list of `term` is kept; none for an unsafe term.
std::optional<std::string> savedCopyPath(const std::string& term);
// The list that comes with the program; none for an unsafe term.
std::optional<std::string> bundledListPath(const std::string& term);

// The list to show for a term before any load: the saved copy when it can be read whole as
// UTF-8, else the bundled list; none when neither exists.
std::optional<std::string> readDeviceList(const std::string& term);

// The stations of the list kept on the device for a term (readDeviceList, parsed): a saved copy
// that is no station list within the bounds (one kept by an older version) is passed over for the
// bundled list. wellFormed is false when the list read is not well-formed. Reads files and parses:
// call it off the main thread.
struct DeviceList {
    std::vector<std::shared_ptr<Feed>> stations;
    bool wellFormed = true;
};
DeviceList readDeviceStations(const std::string& term);

// Keeps a refreshed answer as the term's saved copy when it is longer than 500 bytes, came with
// a 2xx status, is a well-formed station list within the bounds and holds at least one station;
// replaces the file
// atomically. Answers whether it was written (an unsafe term, a short or failed answer or a
// write error write nothing; the reason is logged).
bool saveRefreshedList(const std::string& term, const std::string& answer, long statusCode);

} // namespace BonusStations
