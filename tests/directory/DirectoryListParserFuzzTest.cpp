// Damaged directory list answers, from a fixed seed: the records taken are exactly the element
// starts the XML reader saw before any error, and the alert comes once, exactly when the answer
// was not well-formed.
#include "core/Feed.h"
#include "directory/Country.h"
#include "directory/County.h"
#include "directory/DirectoryListParser.h"
#include "directory/State.h"
#include "platform/foundation/XMLParser.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Records every element start, with its name and attributes, in the order the platform XML reader
// reports them. These records are the reference that the parser's output is checked against.
struct Starts : platform::XMLParserDelegate {
    std::vector<std::pair<std::string, platform::XMLAttributes>> starts;
    void didStartElement(platform::XMLParser&, const std::string& name,
                         const platform::XMLAttributes& attributes) override {
        starts.emplace_back(name, attributes);
    }
    // Errors are not recorded here; whether the answer was well-formed comes from parse()'s
    // result.
    void parseErrorOccurred(platform::XMLParser&, const std::string&) override {}
};

// The undamaged answer holds every record kind, character and entity references, single-quoted
// values, a wrong-case Feed and a prefixed feed, so the edits can break any of these.
const char* const kAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<response><countries><country name="United States" id="1" code="US"/><country name="Caf&#233;" id="2"/>
</countries><states><state name="Ohio" id="36" code="OH"/><state name="A &amp; B" code="AB"/></states>
<counties><county name="Franklin" id="2031" type="1"/><county name="X" type="2"/></counties>
<feeds><feed descr="Columbus Police" id="1234" status="1"/><feed descr='it&apos;s "quoted"' id="5"/>
<Feed descr="case counts"/><x:feed xmlns:x="urn:x" descr="prefixed"/></feeds></response>)";

TEST(DirectoryListParserFuzz, RecordsAreTheStartsBeforeTheError) {
    // These fragments tend to break XML: markup starts and ends, bare and complete entity
    // references, quotes, partial records, a CDATA end, a comment start, broken UTF-8 bytes and a
    // NUL.
    const std::vector<std::string> tokens = {"<",
                                             ">",
                                             "/>",
                                             "</",
                                             "&",
                                             "&amp;",
                                             "\"",
                                             "'",
                                             "=",
                                             "<feed",
                                             "<state name=\"S\"",
                                             "<county",
                                             "<country",
                                             " id=\"9\"",
                                             "]]>",
                                             "<!--",
                                             "\xC3",
                                             "\xFF",
                                             std::string(1, '\0')};
    // A fixed seed makes every run see the same 800 answers, so a failing answer can be
    // reproduced.
    std::mt19937 rng(20240622);
    testing::internal::CaptureStderr(); // the parse errors of damaged answers are logged
    for (int round = 0; round < 800; ++round) {
        std::string answer = kAnswer;
        // Round 0 is left whole and must read as well-formed, which checks the base answer itself.
        if (round > 0) {
            const int edits = 1 + int(rng() % 6);
            for (int e = 0; e < edits; ++e) {
                // Positions run from 0 to the size inclusive, so an insert may append. Erasing or
                // truncating at the end changes nothing.
                const size_t at = rng() % (answer.size() + 1);
                // There are four kinds of damage, each picked with equal odds: insert a token,
                // erase up to 11 bytes, truncate, or overwrite one byte with a random one.
                switch (rng() % 4) {
                case 0:
                    answer.insert(at, tokens[rng() % tokens.size()]);
                    break;
                case 1:
                    answer.erase(at, rng() % 12);
                    break;
                case 2:
                    answer.resize(at);
                    break;
                default:
                    // `at` may equal the size, and there is no byte there to overwrite.
                    if (at < answer.size())
                        answer[at] = static_cast<char>(rng());
                    break;
                }
            }
        }
        SCOPED_TRACE(testing::PrintToString(answer));

        Starts seen;
        platform::XMLParser reader(answer);
        reader.setDelegate(&seen);
        const bool wellFormed = reader.parse();

        std::vector<std::shared_ptr<Country>> countries;
        std::vector<std::shared_ptr<State>> states;
        std::vector<std::shared_ptr<County>> counties;
        std::vector<std::shared_ptr<Feed>> feeds;
        DirectoryListParser::Targets targets{&countries, &states, &counties, &feeds};
        const auto alert =
            DirectoryListParser::parseDocument(answer, targets, DirectoryAlert::shortWording());
        // The alert is present exactly when the reference reader found the answer not well-formed.
        EXPECT_EQ(alert.has_value(), !wellFormed);
        if (round == 0) {
            EXPECT_TRUE(wellFormed);
        }

        size_t country = 0, state = 0, county = 0, feed = 0;
        // Each start of a record kind is matched, in order, to the next record of that kind.
        // ASSERT_LT ends the round before an index runs past the records.
        for (const auto& [name, attributes] : seen.starts) {
            if (name == "country") {
                ASSERT_LT(country, countries.size());
                EXPECT_EQ(countries[country]->cname(), attributes.value("name"));
                EXPECT_EQ(countries[country++]->ccode(), attributes.value("code"));
            } else if (name == "state") {
                ASSERT_LT(state, states.size());
                EXPECT_EQ(states[state++]->cid(), attributes.value("id"));
            } else if (name == "county") {
                ASSERT_LT(county, counties.size());
                EXPECT_EQ(counties[county++]->ctype(), attributes.value("type"));
            } else if (name == "feed") {
                ASSERT_LT(feed, feeds.size());
                EXPECT_EQ(feeds[feed]->cdescr(), attributes.value("descr"));
                EXPECT_EQ(feeds[feed++]->cid(), attributes.value("id"));
            }
        }
        // Equal counts show that no record was taken beyond the starts the reader saw.
        EXPECT_EQ(country, countries.size());
        EXPECT_EQ(state, states.size());
        EXPECT_EQ(county, counties.size());
        EXPECT_EQ(feed, feeds.size());
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
