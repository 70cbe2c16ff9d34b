/*
 * Checks Feed, a record of eleven optional text fields. A table of getter and setter member
 * pointers lets each test loop over every field. A new Feed starts with every field unset.
 * copyFeed copies each field on its own, keeps unset apart from empty, and gives a copy that later
 * changes to the source do not reach.
 */
#include "core/Feed.h"

#include <gtest/gtest.h>

namespace {

struct Field {
    const char* name;
    // The name is printed when a check fails, so the failing field can be identified.
    const Feed::Text& (Feed::*get)() const;
    void (Feed::*set)(Feed::Text);
};

const Field kFields[] = {
    {"cdescr", &Feed::cdescr, &Feed::setCdescr},
    {"cid", &Feed::cid, &Feed::setCid},
    {"cgenre", &Feed::cgenre, &Feed::setCgenre},
    {"cstatus", &Feed::cstatus, &Feed::setCstatus},
    {"clisteners", &Feed::clisteners, &Feed::setClisteners},
    {"chost", &Feed::chost, &Feed::setChost},
    {"cport", &Feed::cport, &Feed::setCport},
    {"cmount", &Feed::cmount, &Feed::setCmount},
    {"cbitrate", &Feed::cbitrate, &Feed::setCbitrate},
    {"clat", &Feed::clat, &Feed::setClat},
    {"clon", &Feed::clon, &Feed::setClon},
};

TEST(Feed, NewRecordHasEveryFieldUnset) {
    Feed feed;
    for (const auto& field : kFields)
        EXPECT_FALSE((feed.*field.get)().has_value()) << field.name;
}

TEST(Feed, CopyTakesEachFieldSeparatelyKeepingUnsetAndEmptyApart) {
    Feed source;
    for (const auto& field : kFields)
        (source.*field.set)(std::string("value of ") + field.name);
    // After every field is given text, one field is made unset and another empty, so the copy has
    // to keep both cases.
    source.setClat(std::nullopt);
    source.setCmount(std::string());

    auto copy = copyFeed(source);
    for (const auto& field : kFields)
        EXPECT_EQ(((*copy).*field.get)(), (source.*field.get)()) << field.name;
    EXPECT_FALSE(copy->clat().has_value());
    EXPECT_EQ(copy->cmount(), std::optional<std::string>(""));

    // Later changes to the source do not reach the copy.
    source.setCdescr("changed");
    EXPECT_EQ(copy->cdescr(), std::optional<std::string>("value of cdescr"));
}

} // namespace
