#pragma once
// The near-me list's request and reply: the directory service's feeds as JSON, each with the
// counties it covers, of which those with a county near the device are kept.
//
// The first request carries the service's second key, the setting "directoryNearMeApiKey"
// (default "4815263"); the expanded one the main key (DirectoryService::apiKey()).
//
// Threads: any (pure functions and settings reads).
#include "platform/location/Location.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Feed;

namespace NearMeFeeds {

// A county is near when it lies strictly closer than this many metres.
inline constexpr double kSearchRadius = 20000.0;
inline constexpr double kExpandedSearchRadius = 100000.0;

std::string nearMeApiKey();
// "http://<host>/audio/?a=feeds&type=json&key=<second key>"
std::string firstRequestAddress();
// The same with the main key.
std::string expandedRequestAddress();

bool isNear(double metres, bool expandSearch);

// Metres from `here` to a county's position.
using Distance = std::function<double(const platform::location::Location& here,
                                      const platform::location::Location& county)>;
double earthDistance(const platform::location::Location& here, const platform::location::Location& county);

// Reads a reply: the feeds under "Feeds", in reply order, that have at least one county (its
// "lat" and "lon" in degrees, missing ones 0; a position off the Earth is never near) near
// `here`, each once. Each carries cdescr
// ("descr"), cbitrate, clisteners, cid and cstatus (the integers of "bitrate", "listeners", "id",
// "status", written as decimal text: a number is cut toward zero, a text read up to its first
// non-digit, anything else or a missing value is 0). A reply that is not UTF-8 JSON, or has no
// "Feeds" list, gives no feeds. A feed that cannot be read (a number too large for a double,
// nesting too deep) is passed over; the others are read.
struct Reply {
    std::vector<std::shared_ptr<Feed>> feeds;
    bool readable = false; // well-formed UTF-8 JSON with an object at the top
    size_t skipped = 0;    // feeds that could not be read
};
Reply readReply(std::string_view reply, const platform::location::Location& here, bool expandSearch,
                const Distance& distance = earthDistance);
std::vector<std::shared_ptr<Feed>> localFeeds(std::string_view reply,
                                              const platform::location::Location& here, bool expandSearch,
                                              const Distance& distance = earthDistance);

} // namespace NearMeFeeds
