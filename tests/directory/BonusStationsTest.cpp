// The bonus stations' addresses, station lists and the lists kept on the device.
#include "directory/BonusStations.h"
#include "core/Feed.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Before each test the three bonus host defaults point at loopback ports 1001, 1002 and 1003, so
// every expected address below is fixed. After each test those defaults are removed, along with
// the saved copies for "Jazz" and "TestGenre", the only terms these tests save under, so no kept
// list carries into the next test.
class BonusStationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setString("bonusMainHost", "127.0.0.1:1001");
        defaults.setString("bonusSecondHost", "127.0.0.1:1002");
        defaults.setString("bonusDirectoryHost", "127.0.0.1:1003");
    }
    void TearDown() override {
        auto& defaults = platform::UserDefaults::standard();
        for (const char* key : {"bonusMainHost", "bonusSecondHost", "bonusDirectoryHost"})
            defaults.removeObject(key);
        // Both terms pass the file-name check, so savedCopyPath gives a path here. Removing a file
        // that is not there simply fails, and the result is not checked.
        for (const char* term : {"Jazz", "TestGenre"})
            std::remove(BonusStations::savedCopyPath(term)->c_str());
    }
};

// A well-formed list with a good station first, then elements nested `depth` deep, or `flat`
// empty elements side by side: 200,000 nested elements make a document of 1.4 MB.
std::string absurdList(size_t depth, size_t flat) {
    // Padded past the 500 bytes below which no answer is kept.
    std::string doc = "<stationlist><station name=\"First\" id=\"1\" br=\"64\" lc=\"2\"/><!--" +
                      std::string(500, ' ') + "-->";
    // Each nested level adds 7 bytes ("<a>" and "</a>") and each flat element adds 4 ("<a/>").
    // Reserving up front keeps a 200,000-deep build from growing the string again and again.
    doc.reserve(depth * 7 + flat * 4 + 200);
    // All openings come before all closings, so the elements nest `depth` deep inside the list
    // rather than sitting side by side.
    for (size_t i = 0; i < depth; ++i)
        doc += "<a>";
    for (size_t i = 0; i < depth; ++i)
        doc += "</a>";
    for (size_t i = 0; i < flat; ++i)
        doc += "<a/>";
    return doc + "</stationlist>";
}

// Builds a well-formed one-station list exactly `bytes` long, filling the gap with an XML comment
// of 'x's. The argument must be at least 80, the size with an empty comment.
std::string listOf(size_t bytes) {
    std::string doc = "<stationlist><station name=\"Padded\" id=\"1\" br=\"64\" lc=\"2\"/>";
    const std::string end = "</stationlist>";
    // The head is 59 bytes, the closing tag 14 and the comment markers 7. So listOf(500) pads with
    // 420 'x's and listOf(501) with 421.
    doc += "<!--" + std::string(bytes - doc.size() - end.size() - 7, 'x') + "-->";
    return doc + end;
}

} // namespace

TEST_F(BonusStationsTest, TermsAreEscapedWithAmpersandAndSlashAsWell) {
    // Ampersand and slash are escaped although they are not blanks. The slash comes out in
    // lower-case hex ("%2f"), while the other escapes use upper case.
    EXPECT_EQ(BonusStations::escapeTerm("a&b/c d"), "a%26b%2fc%20d");
    EXPECT_EQ(BonusStations::escapeTerm(""), "");
    // Each byte of a UTF-8 character is escaped on its own: "é" is two bytes, so it becomes two
    // escapes.
    EXPECT_EQ(BonusStations::escapeTerm("Caf\xc3\xa9"), "Caf%C3%A9");
    // What would end the query, read as a blank or start an escape is escaped as well.
    EXPECT_EQ(BonusStations::escapeTerm("Jazz#Blues"), "Jazz%23Blues");
    EXPECT_EQ(BonusStations::escapeTerm("C++"), "C%2B%2B");
    EXPECT_EQ(BonusStations::escapeTerm("100%"), "100%25");
    EXPECT_EQ(BonusStations::escapeTerm("Caf\xc3\xa9 #1+100%"), "Caf%C3%A9%20%231%2B100%25");
    // A search term is escaped and placed after "p.php?search=" on the chosen host, whose address
    // comes from the default set in SetUp.
    EXPECT_EQ(BonusStations::proxyAddress("a&b/c d", BonusStations::Host::Main),
              "http://127.0.0.1:1001/p.php?search=a%26b%2fc%20d");
    EXPECT_EQ(BonusStations::proxyAddress("Jazz", BonusStations::Host::Second),
              "http://127.0.0.1:1002/p.php?search=Jazz");
    // "top500" is not sent as a search. It names its own page, top500.php, with no query, on
    // either host.
    EXPECT_EQ(BonusStations::proxyAddress("top500", BonusStations::Host::Main),
              "http://127.0.0.1:1001/top500.php");
    EXPECT_EQ(BonusStations::proxyAddress("top500", BonusStations::Host::Second),
              "http://127.0.0.1:1002/top500.php");
}

TEST_F(BonusStationsTest, StationsLoseTheBrandingAndThePlaceholderIsSkipped) {
    // Five station elements are offered: a branded one, one carrying the member-station suffix as
    // well, the placeholder bare inside a group and again with the branding, and one with only an
    // id whose value holds an escaped ampersand.
    const std::string doc = R"(<?xml version="1.0"?><stationlist><tunein base="/sbin/tunein-station.pls"/>
        <station name="Alpha - [SHOUTcast.com]" mt="audio/mpeg" id="11" br="128" genre="Jazz" ct="Now" lc="5"/>
        <station name="Beta - a SHOUTcast.com member station - [SHOUTcast.com]" id="12"/>
        <group><station name="No Stations Found" id="0"/></group>
        <station name="No Stations Found - [SHOUTcast.com]" id="0"/>
        <station id="13&amp;x=1"/></stationlist>)";
    std::vector<std::shared_ptr<Feed>> stations;
    ASSERT_TRUE(BonusStations::parseStationList(doc, stations));
    // Both placeholders are dropped, the branded one after its suffix is stripped, and the one
    // nested in another element is found too. That leaves three stations.
    ASSERT_EQ(stations.size(), 3u);
    const Feed& alpha = *stations[0];
    EXPECT_EQ(alpha.cdescr(), "Alpha");
    EXPECT_EQ(alpha.cgenre(), "Jazz");
    EXPECT_EQ(alpha.clisteners(), "5");
    EXPECT_EQ(alpha.cbitrate(), "128");
    // The station's ct attribute becomes its mount text.
    EXPECT_EQ(alpha.cmount(), "Now");
    // No status attribute is given, yet the station is marked live with "1". The port field then
    // holds a fixed source label rather than a number.
    EXPECT_EQ(alpha.cstatus(), "1");
    EXPECT_EQ(alpha.cport(), "ShoutCast");
    // The tune-in address joins the directory host from SetUp, the list's tunein base and the
    // station id.
    EXPECT_EQ(alpha.chost(), "http://127.0.0.1:1003/sbin/tunein-station.pls?id=11");
    EXPECT_FALSE(alpha.cid() || alpha.clat() || alpha.clon());
    EXPECT_EQ(stations[1]->cdescr(), "Beta");
    // A station with no name still counts; it just has no description.
    EXPECT_FALSE(stations[2]->cdescr());
    // An id cannot add query keys of its own.
    EXPECT_EQ(stations[2]->chost(), "http://127.0.0.1:1003/sbin/tunein-station.pls?id=13%26x%3D1");
}

// The root may be any element. Parsing stops at the unterminated attribute of the second station,
// so only the first station was started and kept, and the false result marks the list as not
// well-formed.
TEST_F(BonusStationsTest, AMalformedListKeepsTheStationsBeforeTheError) {
    std::vector<std::shared_ptr<Feed>> stations;
    EXPECT_FALSE(
        BonusStations::parseStationList(R"(<list><station name="One" id="1"/><station name="Two)", stations));
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0]->cdescr(), "One");
}

TEST_F(BonusStationsTest, OnlyAnswersOverFiveHundredBytesAreKeptAndTheKeptCopyComesFirst) {
    // No saved copy yet: the list that comes with the program.
    auto bundled = BonusStations::readDeviceList("Jazz");
    // With no saved copy, readDeviceList falls back to the list that comes with the program for
    // this term.
    ASSERT_TRUE(bundled);
    EXPECT_NE(bundled->find("Blue Lantern Jazz"), std::string::npos);

    const std::string five = listOf(500);
    const std::string fiveOne = listOf(501);
    // The two lists sit on either side of the limit: 500 bytes is refused and 501 is kept.
    ASSERT_EQ(five.size(), 500u);
    ASSERT_EQ(fiveOne.size(), 501u);
    // Both calls use status 200, so only the size decides. A refused save leaves the device list
    // as it was.
    EXPECT_FALSE(BonusStations::saveRefreshedList("Jazz", five, 200));
    EXPECT_EQ(BonusStations::readDeviceList("Jazz"), bundled);
    EXPECT_TRUE(BonusStations::saveRefreshedList("Jazz", fiveOne, 200));
    EXPECT_EQ(BonusStations::readDeviceList("Jazz"), fiveOne);
    // The kept copy is written to the file savedCopyPath names, and it is read back from there
    // ahead of the bundled list.
    EXPECT_EQ(platform::readFile(*BonusStations::savedCopyPath("Jazz")), fiveOne);

    // A kept copy that is not UTF-8 is passed over.
    ASSERT_TRUE(
        platform::writeFileAtomically(*BonusStations::savedCopyPath("Jazz"), "<a name=\"\xff\"/>", nullptr));
    // The copy was written straight to the file, past saveRefreshedList's checks, so only the read
    // decides whether it is used.
    EXPECT_EQ(BonusStations::readDeviceList("Jazz"), bundled);

    // A term with neither: nothing.
    EXPECT_FALSE(BonusStations::readDeviceList("TestGenre"));
    // "TestGenre" has no bundled list, so before this save there was nothing to read; afterwards
    // the kept copy is the list.
    EXPECT_TRUE(BonusStations::saveRefreshedList("TestGenre", fiveOne, 200));
    EXPECT_EQ(BonusStations::readDeviceList("TestGenre"), fiveOne);
}

TEST_F(BonusStationsTest, OnlyAWellFormedListWithAStationFromA2xxAnswerReplacesTheKeptCopy) {
    const std::string good = listOf(600);
    ASSERT_TRUE(BonusStations::saveRefreshedList("Jazz", good, 200));
    const std::string padding(600, ' ');
    const std::string errorPage = "<html><body><h1>502 Bad Gateway</h1>" + padding + "</body></html>";
    // Each case is refused for a different reason: the status, an HTML page instead of a list, a
    // list that is not well-formed, or a list with no real station.
    const struct {
        const char* name;
        std::string answer;
        long status;
    } refused[] = {
        {"502 error page", errorPage, 502},
        {"a list sent with 500", listOf(600), 500},
        {"a list sent with 404", listOf(600), 404},
        {"no answer", listOf(600), 0},
        {"HTML error page sent with 200", errorPage, 200},
        {"not well formed", "<stationlist><station name=\"A\" id=\"1\"/>" + padding, 200},
        {"well formed, no station", "<stationlist><!--" + padding + "--></stationlist>", 200},
        {"only the placeholder",
         "<stationlist><station name=\"No Stations Found\" id=\"0\"/><!--" + padding + "--></stationlist>",
         200},
    };
    for (const auto& c : refused) {
        // Every refused answer is over 500 bytes, so the size limit is not what refuses it.
        ASSERT_GT(c.answer.size(), 500u) << c.name;
        EXPECT_FALSE(BonusStations::saveRefreshedList("Jazz", c.answer, c.status)) << c.name;
        // Each refusal leaves in place the copy kept before the loop.
        EXPECT_EQ(BonusStations::readDeviceList("Jazz"), good) << c.name;
    }
    // Any 2xx status is accepted, 203 as much as 200.
    EXPECT_TRUE(BonusStations::saveRefreshedList("Jazz", listOf(700), 203));
    EXPECT_EQ(BonusStations::readDeviceList("Jazz"), listOf(700));
}

// A list whose shape is absurd for a list of stations (200,000 nested elements, more elements than
// any list of stations holds) is no station list: it is not kept, and a kept one (from before)
// is passed over for the bundled list. Lists up to the bounds are read.
TEST_F(BonusStationsTest, AListOfAbsurdShapeIsNotKeptAndAKeptOneIsPassedOver) {
    // The bounds count the root and the first station. kMaximumListDepth - 1 nested elements
    // inside the root reach exactly kMaximumListDepth levels and are read, while one more level is
    // refused. Likewise, kMaximumListElements - 2 flat elements plus the root and the station make
    // exactly kMaximumListElements elements.
    const struct {
        const char* name;
        std::string list;
        bool station;
    } cases[] = {
        {"nested 200,000 deep", absurdList(200000, 0), false},
        {"nested past the bound", absurdList(BonusStations::kMaximumListDepth, 0), false},
        {"more elements than the bound", absurdList(0, BonusStations::kMaximumListElements), false},
        {"nested to the bound", absurdList(BonusStations::kMaximumListDepth - 1, 0), true},
        {"as many elements as the bound", absurdList(0, BonusStations::kMaximumListElements - 2), true},
    };
    const std::string good = listOf(600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Feed>> stations;
        // parseStationList reports false both for a malformed list and for one past a bound.
        EXPECT_EQ(BonusStations::parseStationList(c.list, stations), c.station);
        ASSERT_EQ(stations.size(), 1u); // the station before the bound is read
        EXPECT_EQ(stations[0]->cdescr(), "First");

        // A good copy is kept at the start of each round, so the next two lines can tell whether
        // the case replaced it.
        ASSERT_TRUE(BonusStations::saveRefreshedList("Jazz", good, 200));
        EXPECT_EQ(BonusStations::saveRefreshedList("Jazz", c.list, 200), c.station);
        EXPECT_EQ(BonusStations::readDeviceList("Jazz"), c.station ? c.list : good);

        // As if an earlier version had kept it.
        ASSERT_TRUE(platform::writeFileAtomically(*BonusStations::savedCopyPath("Jazz"), c.list, nullptr));
        // readDeviceStations reads the kept copy when it is within the bounds. Otherwise it reads
        // the bundled list, whose first station is "Blue Lantern Jazz". Either way the result is
        // well-formed.
        const BonusStations::DeviceList shown = BonusStations::readDeviceStations("Jazz");
        EXPECT_TRUE(shown.wellFormed);
        ASSERT_FALSE(shown.stations.empty());
        EXPECT_EQ(shown.stations[0]->cdescr(), c.station ? "First" : "Blue Lantern Jazz");
    }
}

TEST_F(BonusStationsTest, TermsThatWouldLeaveTheDocumentsFolderNameNoFile) {
    // The term with a NUL needs its length given, since a plain C string would end at the NUL and
    // leave just "a".
    for (const std::string& term :
         {std::string("../escape"), std::string("a/b"), std::string(".."), std::string("a\0b", 3)}) {
        EXPECT_FALSE(BonusStations::isSafeFileTerm(term)) << term;
        // A term that would leave the documents folder gets no path at all, so reading and saving
        // fail without touching any file.
        EXPECT_FALSE(BonusStations::savedCopyPath(term));
        EXPECT_FALSE(BonusStations::readDeviceList(term));
        EXPECT_FALSE(BonusStations::saveRefreshedList(term, listOf(600), 200));
    }
    // Blanks, ampersands and the empty term stay inside the folder and are accepted.
    for (const char* term : {"top500", "Classic Rock", "R&B", ""})
        EXPECT_TRUE(BonusStations::isSafeFileTerm(term)) << term;
    // The kept copy is named after the term with ".xml" added, inside the documents folder.
    EXPECT_EQ(*BonusStations::savedCopyPath("top500"), platform::documentsDirectory() + "/top500.xml");
}
