// The directory's request addresses and the loads that refill the records, against a local
// stand-in of the directory service.
#include "DirectoryServiceFixture.h"

#include "core/Feed.h"
#include "directory/Country.h"
#include "directory/County.h"
#include "directory/DataController.h"
#include "directory/DirectoryLoads.h"
#include "directory/DirectoryService.h"
#include "directory/State.h"

#include <gtest/gtest.h>

namespace {

// The loads take the fetch function as a parameter. The real synchronous one is passed, so
// requests reach the fixture's server.
const platform::URLLoader::SynchronousLoad realLoad = &platform::URLLoader::sendSynchronousRequest;

TEST(DirectoryService, AddressesCarryTheirQueriesTheRecordIdAsSentAndTheKey) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("directoryHost", "dir.test:81");
    // With no directoryApiKey default set, each address ends with the key the service supplies
    // itself.
    EXPECT_EQ(DirectoryService::countriesAddress(),
              "http://dir.test:81/audio/?a=countries&type=xml&key=29384756");
    // The record id is escaped, so the blank becomes "%20".
    EXPECT_EQ(DirectoryService::statesAddress("1 2"),
              "http://dir.test:81/audio/?a=states&coid=1%202&type=xml&key=29384756");
    // An identifier cannot add query keys of its own.
    EXPECT_EQ(DirectoryService::feedDetailAddress("7&key=x#y"),
              "http://dir.test:81/audio/?a=feed&feedId=7%26key%3Dx%23y&type=xml&key=29384756");
    EXPECT_EQ(DirectoryService::countiesAddress("5"),
              "http://dir.test:81/audio/?a=counties&stid=5&type=xml&key=29384756");
    EXPECT_EQ(DirectoryService::stateTopFeedsAddress("5"),
              "http://dir.test:81/audio/?a=feeds&top=500&stid=5&type=xml&key=29384756");
    EXPECT_EQ(DirectoryService::countyFeedsAddress("9"),
              "http://dir.test:81/audio/?a=county&ctid=9&type=xml&key=29384756");
    EXPECT_EQ(DirectoryService::top100Address(),
              "http://dir.test:81/audio/?a=feeds&top=100&type=xml&key=29384756");
    EXPECT_EQ(DirectoryService::feedDetailAddress("77"),
              "http://dir.test:81/audio/?a=feed&feedId=77&type=xml&key=29384756");
    // A missing country id leaves coid empty rather than dropping the key.
    EXPECT_EQ(DirectoryService::statesAddress(std::nullopt),
              "http://dir.test:81/audio/?a=states&coid=&type=xml&key=29384756");
    // Setting directoryApiKey replaces the key in every address.
    defaults.setString("directoryApiKey", "k1");
    EXPECT_EQ(DirectoryService::top100Address(), "http://dir.test:81/audio/?a=feeds&top=100&type=xml&key=k1");
    // Both defaults are removed so later tests do not inherit them.
    defaults.removeObject("directoryApiKey");
    defaults.removeObject("directoryHost");
}

TEST(DataController, LoadsTheCountriesInAnswerOrderWhenMade) {
    DirectoryServiceFixture service;
    ASSERT_TRUE(service.started());
    // answer sets the body returned for requests whose "a" value matches the first argument.
    service.answer("countries", R"(<?xml version="1.0"?><countries>
        <country name="United States" id="1" code="US"/><country name="Canada" id="2" code="CA"/>
        <country name="Australia" id="3"/></countries>)");
    // The controller loads the countries while it is being made, before any other call.
    DataController controller;
    ASSERT_EQ(controller.countOfList(), 3u);
    auto first = controller.objectInListAtIndex(0);
    EXPECT_EQ(first->cname(), "United States");
    EXPECT_EQ(first->cid(), "1");
    EXPECT_EQ(first->ccode(), "US");
    // A country's states are not loaded along with it.
    EXPECT_TRUE(first->statelist().empty());
    // Australia has no code attribute, so its code stays empty.
    EXPECT_EQ(controller.objectInListAtIndex(2)->ccode(), std::nullopt);
    EXPECT_FALSE(controller.alert());
    auto requests = service.server().requests();
    // Making the controller sent exactly one request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/audio/?a=countries&type=xml&key=29384756");

    // A broken answer keeps what came before it and asks for the long alert.
    service.answer("countries", R"(<countries><country name="A" id="1"/><country name="B" id="2"/><country)");
    DataController broken;
    EXPECT_EQ(broken.countOfList(), 2u);
    EXPECT_EQ(broken.alert(), DirectoryAlert::longWording());
}

TEST(DirectoryLoads, ReopeningACountryRefillsTheSameRecordAndABrokenAnswerKeepsTheGoodStates) {
    DirectoryServiceFixture service;
    ASSERT_TRUE(service.started());
    auto country = std::make_shared<Country>();
    country->setCid("1");
    service.answer("states",
                   R"(<states><state name="Ohio" id="36" code="OH"/><state name="Iowa" id="16"/></states>)");
    // No alert comes back when the load succeeds.
    EXPECT_FALSE(DirectoryLoads::loadStates(*country, realLoad));
    // Loading a second time still leaves two states, so a reload replaces the list rather than
    // adding to it.
    EXPECT_FALSE(DirectoryLoads::loadStates(*country, realLoad));
    ASSERT_EQ(country->statelist().size(), 2u);
    EXPECT_EQ(country->statelist()[0]->cname(), "Ohio");
    EXPECT_EQ(country->statelist()[1]->ccode(), std::nullopt);
    // New states start with no counties and with no feed list at all, which is not the same as an
    // empty one.
    EXPECT_TRUE(country->statelist()[0]->countylist().empty());
    EXPECT_FALSE(country->statelist()[0]->feedlist());
    EXPECT_EQ(service.server().requests().back().target, "/audio/?a=states&coid=1&type=xml&key=29384756");

    service.answer("states", R"(<states><state name="A" id="1"/><state name="B" id="2"/><state name=)");
    // loadStates asks for the short wording, where DataController asks for the long one.
    EXPECT_EQ(DirectoryLoads::loadStates(*country, realLoad), DirectoryAlert::shortWording());
    // The two good states from the broken answer replace Ohio and Iowa.
    ASSERT_EQ(country->statelist().size(), 2u);
    EXPECT_EQ(country->statelist()[1]->cname(), "B");
}

TEST(DirectoryLoads, StateScreenTakesBothElementTypesIntoTheirOwnLists) {
    DirectoryServiceFixture service;
    ASSERT_TRUE(service.started());
    State state;
    state.setCid("36");
    // Each answer carries a record of the other kind, to show which lists each mode fills.
    service.answer("counties", R"(<counties><county name="Franklin" id="900" type="1"/>
        <feed descr="Stray feed" id="5" status="1"/><county name="Knox" id="901"/></counties>)");
    service.answer("feeds",
                   R"(<feeds><feed descr="Top" id="10" status="1"/><county name="Other" id="3"/></feeds>)");

    // The counties mode takes the counties and the stray feed, each into its own list, and creates
    // the feed list.
    EXPECT_FALSE(DirectoryLoads::loadStateChildren(state, DirectoryLoads::StateMode::Counties, realLoad));
    ASSERT_EQ(state.countylist().size(), 2u);
    EXPECT_EQ(state.countylist()[0]->ctype(), "1");
    EXPECT_EQ(state.countylist()[1]->ctype(), std::nullopt);
    ASSERT_TRUE(state.feedlist());
    ASSERT_EQ(state.feedlist()->size(), 1u);
    EXPECT_EQ((*state.feedlist())[0]->cdescr(), "Stray feed");
    EXPECT_EQ(service.server().requests().back().target, "/audio/?a=counties&stid=36&type=xml&key=29384756");

    // The top-feeds mode replaces both lists as well: the county "Other" takes the place of
    // Franklin and Knox, and "Top" takes the place of the stray feed.
    EXPECT_FALSE(DirectoryLoads::loadStateChildren(state, DirectoryLoads::StateMode::TopFeeds, realLoad));
    ASSERT_EQ(state.feedlist()->size(), 1u);
    EXPECT_EQ((*state.feedlist())[0]->cid(), "10");
    ASSERT_EQ(state.countylist().size(), 1u);
    EXPECT_EQ(state.countylist()[0]->cname(), "Other");
    EXPECT_EQ(service.server().requests().back().target,
              "/audio/?a=feeds&top=500&stid=36&type=xml&key=29384756");
}

TEST(DirectoryLoads, CountyAndTop100FeedsAndAServiceThatIsNotThere) {
    DirectoryServiceFixture service;
    ASSERT_TRUE(service.started());
    service.answer("county",
                   R"(<feeds><feed descr="Fire" id="1" status="1"/><feed descr="Police" id="2"/></feeds>)");
    County county;
    county.setCid("900");
    EXPECT_FALSE(DirectoryLoads::loadCountyFeeds(county, realLoad));
    ASSERT_EQ(county.feedlist().size(), 2u);
    EXPECT_EQ(county.feedlist()[1]->cstatus(), std::nullopt);
    // Records hold only the attributes given; no status or host is filled in.
    EXPECT_EQ(county.feedlist()[1]->chost(), std::nullopt);

    // No "feeds" answer: the 404 page is not XML, so the top-100 list asks for the long alert.
    std::vector<std::shared_ptr<Feed>> top;
    // The list starts with one feed to show that a failed load empties it.
    top.push_back(std::make_shared<Feed>());
    EXPECT_EQ(DirectoryLoads::loadTop100(top, realLoad), DirectoryAlert::longWording());
    EXPECT_TRUE(top.empty());

    // Nothing answers at all: the list is emptied and the alert says why.
    service.server().stop();
    // The alert carries the connection error's own text.
    EXPECT_EQ(DirectoryLoads::loadCountyFeeds(county, realLoad),
              DirectoryAlert::notLoaded("Could not connect to the server."));
    EXPECT_TRUE(county.feedlist().empty());
}

} // namespace
