/*
 * Turns a JSON feeds reply into Feed records for the near-me list. readReply walks the "Feeds"
 * array and counts the entries it could not parse. It keeps a feed when any of its counties lies
 * within the search radius of `here`, measured by the Distance function given, earthDistance by
 * default. The kept feed's numeric fields become decimal text through integerValue, which accepts
 * numbers, numeric text and booleans alike. Both request addresses use DirectoryService's host and
 * differ only in the key.
 */
#include "directory/NearMeFeeds.h"

#include "core/Feed.h"
#include "directory/DirectoryService.h"
#include "platform/foundation/JSONValue.h"
#include "platform/foundation/UserDefaults.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace NearMeFeeds {

using platform::JSONValue;
using platform::location::Location;

namespace {

// The integer value of a number or numeric text, clamped to the range of an int; 0 otherwise.
int integerValue(const JSONValue* value) {
    if (!value)
        return 0;
    if (value->isBool())
        return value->toBool() ? 1 : 0;
    // Numbers are cut toward zero and clamped: 3.9 gives 3, -2.5 gives -2, 3e10 gives INT_MAX, and
    // nan gives 0.
    if (value->isNumber()) {
        const double number = value->toNumber();
        if (std::isnan(number))
            return 0;
        if (number >= double(INT_MAX))
            return INT_MAX;
        if (number <= double(INT_MIN))
            return INT_MIN;
        return int(number);
    }
    if (value->isString()) {
        // strtoll stops at the first non-digit and gives 0 when no digit leads, so "12 kbps" gives
        // 12 and "abc" gives 0. On overflow it returns its own limit, which the clamp below brings
        // to INT_MAX or INT_MIN.
        const long long parsed = std::strtoll(value->toString().c_str(), nullptr, 10);
        if (parsed > INT_MAX)
            return INT_MAX;
        if (parsed < INT_MIN)
            return INT_MIN;
        return int(parsed);
    }
    return 0;
}

double doubleValue(const JSONValue* value) {
    if (!value)
        return 0;
    if (value->isNumber())
        return value->toNumber();
    if (value->isString())
        return std::strtod(value->toString().c_str(), nullptr);
    if (value->isBool())
        return value->toBool() ? 1 : 0;
    return 0;
}

std::string integerText(const JSONValue* value) {
    return std::to_string(integerValue(value));
}

bool hasNearCounty(const JSONValue& feed, const Location& here, bool expandSearch, const Distance& distance) {
    const JSONValue* counties = feed.member("Counties");
    if (!counties || !counties->isArray())
        return false;
    // The feed counts once however many of its counties are near.
    bool near = false;
    for (const JSONValue& county : counties->items()) {
        Location place;
        place.latitude = doubleValue(county.member("lat"));
        place.longitude = doubleValue(county.member("lon"));
        if (isNear(distance(here, place), expandSearch))
            near = true;
    }
    return near;
}

} // namespace

std::string nearMeApiKey() {
    return platform::UserDefaults::standard().stringWithDefault("directoryNearMeApiKey", "4815263");
}

std::string firstRequestAddress() {
    return "http://" + DirectoryService::host() + "/audio/?a=feeds&type=json&key=" + nearMeApiKey();
}

std::string expandedRequestAddress() {
    return DirectoryService::address("a=feeds&type=json&key=");
}

bool isNear(double metres, bool expandSearch) {
    // Strictly closer: exactly 20000 m is not near, while the same distance is near under the
    // expanded radius of 100000 m.
    return metres < (expandSearch ? kExpandedSearchRadius : kSearchRadius);
}

namespace {

// Latitude within ±90°, longitude within ±180° (and neither nan).
bool isOnEarth(const Location& place) {
    // Every comparison with nan is false, so a nan coordinate fails this test.
    return place.latitude >= -90.0 && place.latitude <= 90.0 && place.longitude >= -180.0 &&
           place.longitude <= 180.0;
}

} // namespace

double earthDistance(const Location& here, const Location& county) {
    // The positioning library measures 0 m to a position it cannot place; a county given as
    // latitude 95 or "nan" is no place at all, so it is infinitely far and never near.
    if (!isOnEarth(here) || !isOnEarth(county))
        return std::numeric_limits<double>::infinity();
    return here.distanceFromLocation(county);
}

Reply readReply(std::string_view reply, const Location& here, bool expandSearch, const Distance& distance) {
    Reply result;
    const std::optional<JSONValue::ItemList> items = JSONValue::memberArrayItems(reply, "Feeds");
    // With no readable "Feeds" array, readable stays false and the feed list is empty.
    if (!items)
        return result;
    result.readable = true;
    for (const std::optional<JSONValue>& item : *items) {
        // An entry the reader could not parse counts in skipped; a parsed entry that is not an
        // object is passed over without being counted.
        if (!item) {
            ++result.skipped;
            continue;
        }
        if (!item->isObject() || !hasNearCounty(*item, here, expandSearch, distance))
            continue;
        auto feed = std::make_shared<Feed>();
        feed->setCdescr(item->stringMember("descr"));
        feed->setCbitrate(integerText(item->member("bitrate")));
        feed->setClisteners(integerText(item->member("listeners")));
        feed->setCid(integerText(item->member("id")));
        feed->setCstatus(integerText(item->member("status")));
        result.feeds.push_back(std::move(feed));
    }
    return result;
}

std::vector<std::shared_ptr<Feed>> localFeeds(std::string_view reply, const Location& here, bool expandSearch,
                                              const Distance& distance) {
    return readReply(reply, here, expandSearch, distance).feeds;
}

} // namespace NearMeFeeds
