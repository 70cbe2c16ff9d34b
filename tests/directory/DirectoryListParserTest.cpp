// Reading directory list answers into records.
#include "directory/DirectoryListParser.h"
#include "core/Feed.h"
#include "directory/Country.h"
#include "directory/County.h"
#include "directory/State.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectoryListParser, TakesExactNamesAtAnyDepthInAnswerOrderDuplicatesIncluded) {
    std::vector<std::shared_ptr<State>> states;
    std::vector<std::shared_ptr<Feed>> feeds;
    // Only states and feeds have targets. The county element is skipped because its list is left
    // null.
    DirectoryListParser::Targets targets;
    targets.states = &states;
    targets.feeds = &feeds;
    auto alert = DirectoryListParser::parseDocument(R"(<root xmlns:d="urn:d">
        <group><state name="Ohio" id="36" code="OH"><feed descr="Nested" id="1" status="1"/></state></group>
        <State name="wrong case"/><d:state name="prefixed"/><county name="not asked for"/>
        <state/><state name="Ohio" id="36" code="OH" extra="ignored"/>
        <deep><er><feed id="2"/></er></deep></root>)",
                                                    targets, DirectoryAlert::shortWording());
    EXPECT_FALSE(alert);
    // The nested Ohio, the bare <state/> and the repeated Ohio are taken. "State" and "d:state" do
    // not match the exact name.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]->cname(), "Ohio");
    EXPECT_EQ(states[0]->cid(), "36");
    EXPECT_EQ(states[0]->ccode(), "OH");
    EXPECT_EQ(states[1]->cname(), std::nullopt); // a record without attributes is still taken
    EXPECT_EQ(states[1]->cid(), std::nullopt);
    EXPECT_EQ(states[2]->cname(), "Ohio");
    // A duplicate becomes a separate record, not a shared one.
    EXPECT_NE(states[0], states[2]);
    // Feeds are taken wherever they sit, whether inside a state or several levels down.
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(feeds[0]->cdescr(), "Nested");
    EXPECT_EQ(feeds[0]->cstatus(), "1");
    EXPECT_EQ(feeds[1]->cid(), "2");
    EXPECT_EQ(feeds[1]->cdescr(), std::nullopt);
    EXPECT_EQ(feeds[1]->cstatus(), std::nullopt);
}

TEST(DirectoryListParser, ABrokenAnswerKeepsWhatCameBeforeAndAlertsOnce) {
    std::vector<std::shared_ptr<Country>> countries;
    DirectoryListParser::Targets targets;
    targets.countries = &countries;
    // Each answer breaks in a different way after two countries: a truncated tag, a mismatched end
    // tag, and an undefined entity.
    for (const char* broken :
         {"<c><country id=\"1\"/><country id=\"2\"/><country id=\"3\"",
          "<c><country id=\"1\"/><country id=\"2\"/></x><country id=\"3\"/></c>",
          "<c><country id=\"1\"/><country id=\"2\"/>&undefined;<country id=\"3\"/></c>"}) {
        SCOPED_TRACE(broken);
        // Cleared so that each case counts only its own records.
        countries.clear();
        auto alert = DirectoryListParser::parseDocument(broken, targets, DirectoryAlert::longWording());
        // The alert returned is exactly the wording passed in.
        EXPECT_EQ(alert, DirectoryAlert::longWording());
        ASSERT_EQ(countries.size(), 2u);
        EXPECT_EQ(countries[1]->cid(), "2");
    }
    countries.clear();
    // A well-formed answer with no matching records gives no alert.
    EXPECT_FALSE(
        DirectoryListParser::parseDocument("<c><nothing/></c>", targets, DirectoryAlert::longWording()));
    EXPECT_TRUE(countries.empty());
}

} // namespace
