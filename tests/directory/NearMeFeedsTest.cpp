// The near-me reply: which feeds count as near, and what each listed feed carries.
#include "directory/NearMeFeeds.h"
#include "core/Feed.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

using platform::location::Location;

namespace {

// A distance that reads the metres straight from the county's latitude field, so the edges can
// be placed exactly.
double metresFromLatitude(const Location&, const Location& county) {
    // Ignores the device position and returns the county's latitude as the distance in metres, so
    // a county written as {"lat":20000} is exactly 20000 m away. Tests pass this as the last
    // argument to localFeeds and readReply in place of the distance on the earth.
    return county.latitude;
}

// Builds a reply with one feed named "Edge Feed". The text passed in goes between the brackets of
// its Counties array, so a caller gives one county object, or several joined by commas.
std::string oneFeed(const std::string& counties) {
    return R"({"Feeds":[{"id":7,"descr":"Edge Feed","status":1,"bitrate":16,"listeners":3,"Counties":[)" +
           counties + "]}]}";
}

// Turns feeds into their descriptions in order. A feed without one reads "<unset>", so a failed
// comparison prints something instead of throwing on an empty value.
std::vector<std::string> names(const std::vector<std::shared_ptr<Feed>>& feeds) {
    std::vector<std::string> out;
    for (const auto& feed : feeds)
        out.push_back(feed->cdescr().value_or("<unset>"));
    return out;
}

} // namespace

// The cases fix the radii at 20000 m for the first search and 100000 m for the expanded one,
// compared with a strict less-than. So 20000.0 is not near in the first search but is near when
// expanded, and 100000.0 is not near even when expanded.
TEST(NearMeFeeds, ACountyIsNearOnlyStrictlyWithinTheRadius) {
    struct Case {
        double metres;
        bool expanded;
        bool near;
    };
    const Case cases[] = {
        {19999.9, false, true}, {20000.0, false, false}, {20000.0, true, true},
        {99999.9, true, true},  {100000.0, true, false},
    };
    for (const Case& c : cases) {
        // std::to_string prints six decimals, so 19999.9 becomes "19999.900000", which is still a
        // JSON number.
        const std::string county = R"({"lat":)" + std::to_string(c.metres) + R"(,"lon":0})";
        const auto feeds =
            NearMeFeeds::localFeeds(oneFeed(county), Location{}, c.expanded, metresFromLatitude);
        EXPECT_EQ(feeds.size(), c.near ? 1u : 0u) << c.metres << (c.expanded ? " expanded" : "");
    }
}

// With no distance function given, localFeeds measures on the earth. Cook, at about 16.5 km, falls
// inside 20 km. Lake, at about 55 km, falls only inside 100 km. Lake's coordinates are JSON
// strings, so numeric text is read as a number.
TEST(NearMeFeeds, MeasuresOnTheEarthFromThePosition) {
    Location chicago;
    chicago.latitude = 41.88;
    chicago.longitude = -87.63;
    // Cook County's centre is about 16.5 km away, Lake County's about 55 km.
    const std::string reply = R"({"Feeds":[
        {"id":1,"descr":"Cook","Counties":[{"lat":41.84,"lon":-87.82}]},
        {"id":2,"descr":"Lake","Counties":[{"lat":"42.35","lon":"-87.98"}]}]})";
    EXPECT_EQ(names(NearMeFeeds::localFeeds(reply, chicago, false)), (std::vector<std::string>{"Cook"}));
    EXPECT_EQ(names(NearMeFeeds::localFeeds(reply, chicago, true)),
              (std::vector<std::string>{"Cook", "Lake"}));
}

// Latitudes past ±90, longitudes past ±180, NaN, infinity and 1e999 (too large for a double) each
// drop the feed, even with the expanded radius. Each case is tried from the origin and from
// Chicago.
TEST(NearMeFeeds, ACountyThatIsNoPlaceOnEarthIsNeverNear) {
    // The device stands where a broken position would otherwise be measured from.
    for (const Location here : {Location{0, 0}, Location{41.88, -87.63}}) {
        for (const char* county :
             {R"({"lat":95,"lon":-87.63})", R"({"lat":-90.5,"lon":0})", R"({"lat":"nan","lon":-87.63})",
              R"({"lat":41.88,"lon":"nan"})", R"({"lat":41.88,"lon":500})", R"({"lat":41.88,"lon":-180.01})",
              R"({"lat":"inf","lon":0})", R"({"lat":1e999,"lon":0})"}) {
            EXPECT_TRUE(NearMeFeeds::localFeeds(oneFeed(county), here, true).empty())
                << county << " from " << here.latitude << "," << here.longitude;
        }
    }
    // The edges of the map are places.
    EXPECT_EQ(NearMeFeeds::localFeeds(oneFeed(R"({"lat":90,"lon":180})"), Location{90, -180}, false).size(),
              1u);
}

// The first feed has two counties at 10 m and 20 m and one far away, yet it is listed once. The
// far-only and county-less feeds are not listed. The listed feeds keep the reply's order.
TEST(NearMeFeeds, EachFeedOnceWithItsIntegersAsText) {
    const std::string reply = R"({"Feeds":[
        {"id":"12","descr":"Two Near Counties","status":"1","bitrate":16.9,"listeners":40,
         "Counties":[{"lat":10,"lon":0},{"lat":20,"lon":0},{"lat":900000,"lon":0}]},
        {"id":13,"descr":"No Listeners","status":0,"Counties":[{"lat":5}]},
        {"id":14,"descr":"No Counties","listeners":9},
        {"id":15,"descr":"Far","Counties":[{"lat":500000,"lon":0}]},
        {"descr":"Text Numbers","id":"16x","listeners":"7 people","Counties":[{}]}]})";
    const auto feeds = NearMeFeeds::localFeeds(reply, Location{}, false, metresFromLatitude);
    ASSERT_EQ(names(feeds), (std::vector<std::string>{"Two Near Counties", "No Listeners", "Text Numbers"}));
    EXPECT_EQ(feeds[0]->cid(), "12");
    EXPECT_EQ(feeds[0]->cstatus(), "1");
    // A bitrate of 16.9 becomes "16": the fraction is cut off, not rounded.
    EXPECT_EQ(feeds[0]->cbitrate(), "16");
    EXPECT_EQ(feeds[0]->clisteners(), "40");
    // Fields missing from a feed read as "0".
    EXPECT_EQ(feeds[1]->clisteners(), "0");
    EXPECT_EQ(feeds[1]->cbitrate(), "0");
    EXPECT_EQ(feeds[1]->cstatus(), "0");
    // Text with leading digits gives those digits, so "16x" becomes "16" and "7 people" becomes
    // "7".
    EXPECT_EQ(feeds[2]->cid(), "16");
    EXPECT_EQ(feeds[2]->clisteners(), "7");
    // This reply carries no host or port, so both stay unset.
    EXPECT_FALSE(feeds[0]->chost().has_value());
    EXPECT_FALSE(feeds[0]->cport().has_value());
}

// Each of these lists nothing: a reply cut off before its closing "]}", HTML, a lower-case "feeds"
// key, Feeds as an object instead of an array, an empty array, a description holding a lone 0xff
// byte, and an empty string.
TEST(NearMeFeeds, UnreadableRepliesListNothing) {
    for (const std::string& reply :
         {std::string(R"({"Feeds":[{"descr":"x","Counties":[{"lat":1}]})"),
          std::string("<html>Server error</html>"), std::string(R"({"feeds":[]})"),
          std::string(R"({"Feeds":{"descr":"x"}})"), std::string("{\"Feeds\":[]}"),
          std::string("{\"Feeds\":[{\"descr\":\"\xff\",\"Counties\":[{}]}]}"), std::string()})
        EXPECT_TRUE(NearMeFeeds::localFeeds(reply, Location{}, true, metresFromLatitude).empty()) << reply;
}

// A feed the reader cannot take (a number past the range of a double, nesting deeper than it
// goes) is passed over, and the good feeds beside it are listed; what lies outside the list does
// not matter. The reply itself must still be well-formed JSON.
TEST(NearMeFeeds, AFeedThatCannotBeReadIsPassedOverAndTheOthersAreListed) {
    const std::string good = R"({"id":1,"descr":"Good","status":1,"Counties":[{"lat":5,"lon":0}]})";
    // 2000 opening brackets, then 2000 closing ones.
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    struct Case {
        std::string reply;
        std::vector<std::string> listed;
        size_t skipped;
    };
    // In order: an overflowing latitude skips that feed alone. Deep nesting skips that feed alone.
    // A non-object entry (7) counts as skipped, while spacing and an overflowing number outside
    // the list are ignored. With a repeated "Feeds" key, the last one is read. A reply cut off
    // after a good feed lists nothing. A leading zero (01) lists nothing. A top-level array lists
    // nothing.
    const Case cases[] = {
        {R"({"Feeds":[{"id":2,"descr":"Huge","Counties":[{"lat":1e400,"lon":0}]},)" + good + "]}",
         {"Good"},
         1},
        {R"({"Feeds":[)" + good + R"(,{"id":3,"descr":"Deep","x":)" + deep + "}]}", {"Good"}, 1},
        {R"({"count":-1e999,"Feeds" : [ )" + good + R"( , 7 , )" + good + " ] }", {"Good", "Good"}, 1},
        {R"({"Feeds":[{"descr":"Early"}],"Feeds":[)" + good + "]}", {"Good"}, 0},
        {R"({"Feeds":[)" + good + R"(,{"id":2,"lat":1e400)", {}, 0},
        {R"({"Feeds":[)" + good + R"(],"x":01})", {}, 0},
        {"[" + good + "]", {}, 0},
    };
    for (const Case& c : cases) {
        // Only the first 120 characters are traced, since the deep cases run to thousands.
        SCOPED_TRACE(c.reply.substr(0, 120));
        // readReply returns the listed feeds together with a count of feeds it passed over;
        // localFeeds returns the list alone.
        const NearMeFeeds::Reply reply =
            NearMeFeeds::readReply(c.reply, Location{}, false, metresFromLatitude);
        EXPECT_EQ(names(reply.feeds), c.listed);
        EXPECT_EQ(reply.skipped, c.skipped);
    }
}

TEST(NearMeFeeds, TheFirstRequestCarriesTheSecondKeyAndTheExpandedOneTheMainKey) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("directoryHost", "127.0.0.1:9");
    EXPECT_EQ(NearMeFeeds::firstRequestAddress(), "http://127.0.0.1:9/audio/?a=feeds&type=json&key=4815263");
    EXPECT_EQ(NearMeFeeds::expandedRequestAddress(),
              "http://127.0.0.1:9/audio/?a=feeds&type=json&key=29384756");
    defaults.setString("directoryNearMeApiKey", "1111");
    EXPECT_EQ(NearMeFeeds::firstRequestAddress(), "http://127.0.0.1:9/audio/?a=feeds&type=json&key=1111");
    // Both settings live in the shared standard defaults, so they are removed to keep them out of
    // later tests.
    defaults.removeObject("directoryNearMeApiKey");
    defaults.removeObject("directoryHost");
}

// fromText trims surrounding spaces. It needs exactly two numbers separated by a comma, with
// latitude within ±90 and longitude within ±180, and is empty otherwise.
TEST(NearMeFeeds, FixedPositionsAreReadAsLatitudeAndLongitude) {
    auto here = Location::fromText(" 41.88, -87.63 ");
    ASSERT_TRUE(here);
    EXPECT_DOUBLE_EQ(here->latitude, 41.88);
    EXPECT_DOUBLE_EQ(here->longitude, -87.63);
    for (const char* bad : {"", "41.88", "41.88,-87.63,1", "north,west", "91,0", "0,181"})
        EXPECT_FALSE(Location::fromText(bad)) << bad;
}
