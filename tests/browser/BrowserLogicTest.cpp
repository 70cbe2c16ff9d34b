// The browser's link decisions, the feed a stream link makes, the page mail and the clean-up's
// choice of scripts by host, without a view.
#include "browser/BrowserLinks.h"
#include "browser/BrowserSites.h"
#include "browser/PageCleanup.h"
#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using BrowserLinks::TapAction;

namespace {

// Each test gets a settings file of its own inside a fresh temporary directory, so a value one
// test writes, such as the always-stream host near the end of TappedLinksByRule, cannot reach
// another test.
class BrowserLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The settings path is built from the temporary directory, which is why the directory is
        // checked first; a failed ASSERT in SetUp stops the test before any settings are pointed
        // at a missing folder.
        platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
    }
    // TearDown runs before the QTemporaryDir member is destroyed, so the settings stop pointing at
    // the file before its directory is deleted.
    void TearDown() override { platform::UserDefaults::resetStandard(); }
    QTemporaryDir dir;
};

TEST_F(BrowserLogicTest, TappedLinksByRule) {
    struct Case {
        const char* link;
        TapAction action;
        const char* desktop;
    };
    // The excluded hosts are read from the shared list rather than written out, so the checks
    // follow whatever hosts it holds; at() throws if the list has fewer than two entries.
    const std::string weather = BrowserSites::excludedHosts().at(0);
    const std::string weatherWww = BrowserSites::excludedHosts().at(1);
    const std::string atc = BrowserSites::alwaysStreamHost();
    const std::vector<Case> cases = {
        {"http://h.example/list.pls?id=7&x=1", TapAction::OpenPlayer, ""},
        {"https://h.example/a/b.m3u", TapAction::OpenPlayer, ""},
        {"http://h.example/live.m3u8", TapAction::LoadInBrowser, ""},
        {"http://h.example/play?file=a.pls", TapAction::OpenPlayer, ""}, // the whole text's extension
        {"http://h.example/LIST.PLS", TapAction::LoadInBrowser, ""},     // exact comparison
        {"vazor://h.example:8000/stream", TapAction::OpenPlayer, ""},
        {"radio://h.example/stream", TapAction::HandToDesktop, "radio://h.example/stream"},
        {"http://h.example/page.html", TapAction::LoadInBrowser, ""},
        {"mailto:someone@h.example?subject=x", TapAction::MailPage, ""},
        {"safari://h.example/page?a=1", TapAction::OpenInBrowser, "http://h.example/page?a=1"},
        {"tel:+15551234567", TapAction::HandToDesktop, "tel:+15551234567"},
        {"itms-apps://store.example/app/id1", TapAction::HandToDesktop, "itms-apps://store.example/app/id1"},
        {"file:///home/someone/Downloads/run.desktop", TapAction::Refuse, ""},
        {"data:text/html,hi", TapAction::Refuse, ""},
    };
    for (const Case& c : cases) {
        const auto d = BrowserLinks::decideTappedLink(c.link);
        // The actions are compared as ints so that a failure prints a readable number, and the
        // link is streamed into each message to name the failing case.
        EXPECT_EQ(int(d.action), int(c.action)) << c.link;
        EXPECT_EQ(d.desktopAddress, c.desktop) << c.link;
    }
    // The weather service's links are never streams; the air-traffic host's always are.
    EXPECT_EQ(int(BrowserLinks::decideTappedLink("http://" + weather + "/radio.pls").action),
              int(TapAction::LoadInBrowser));
    EXPECT_EQ(int(BrowserLinks::decideTappedLink("http://" + weatherWww + "/radio.m3u").action),
              int(TapAction::LoadInBrowser));
    EXPECT_EQ(int(BrowserLinks::decideTappedLink("vazor://" + weather + "/radio").action),
              int(TapAction::LoadInBrowser));
    EXPECT_EQ(int(BrowserLinks::decideTappedLink("http://" + atc + "/tower").action), int(TapAction::OpenPlayer));
    // The hosts are settings.
    platform::UserDefaults::standard().setString(BrowserSites::kAlwaysStreamHostKey, "tower.example");
    EXPECT_EQ(int(BrowserLinks::decideTappedLink("http://tower.example/x").action), int(TapAction::OpenPlayer));
}

TEST_F(BrowserLogicTest, PathExtensionOfTheWholeAddress) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"http://h/a.pls?x=1", "pls"}, {"http://h/a.m3u8", "m3u8"}, {"http://h/list", ""},
        {"http://h/dir/", ""},         {"http://h/x.pl", "pl"},     {"http://h/a.b/c", ""},
    };
    // The query is dropped before the extension is taken ("a.pls?x=1" gives "pls"); a dot before
    // the last slash ("a.b/c") or a trailing slash gives an empty extension.
    for (const auto& [address, extension] : cases)
        EXPECT_EQ(BrowserLinks::pathExtension(address), extension) << address;
}

TEST_F(BrowserLogicTest, StreamLinkFeed) {
    auto feed = BrowserLinks::feedFromStreamLink("http://h.example/list.pls?id=7");
    EXPECT_EQ(feed->cdescr(), "Web Feed");
    EXPECT_EQ(feed->cid(), "");
    EXPECT_EQ(feed->cstatus(), "1");
    EXPECT_EQ(feed->cbitrate(), "32");
    EXPECT_EQ(feed->chost(), "http://h.example/list.pls?id=7");
    EXPECT_EQ(feed->cport(), "User");
    EXPECT_EQ(feed->clisteners(), "1");
    EXPECT_EQ(feed->cmount(), "");
    EXPECT_EQ(feed->clat(), "");
    EXPECT_EQ(feed->clon(), "");
    EXPECT_EQ(feed->cgenre(), "Loaded From Browser");
    EXPECT_EQ(BrowserLinks::feedFromStreamLink("vazor://h.example:8000/live")->chost(), "http://h.example:8000/live");
}

TEST_F(BrowserLogicTest, PageMailEscapesTheAmpersand) {
    // The '&' inside the page address becomes %26 and a '#' becomes %23, so the page address stays
    // whole inside the body parameter instead of splitting into another parameter or a fragment.
    const std::string mail = BrowserLinks::pageSharingMailAddress("http://h.example/p?a=1&b=2");
    EXPECT_EQ(mail, "mailto:?subject=Check%20out%20this%20website&body=http://h.example/p?a=1%26b=2"
                    "%3Cbr%3E%3Cbr%3E%3Cbr%3E%3Cbr%3ESent%20using%20my%20app%20from%20quillfen.example");
    // A page address with a fragment keeps it, and the signature after it, in the body.
    EXPECT_EQ(BrowserLinks::pageSharingMailAddress("http://h.example/p#part"),
              "mailto:?subject=Check%20out%20this%20website&body=http://h.example/p%23part"
              "%3Cbr%3E%3Cbr%3E%3Cbr%3E%3Cbr%3ESent%20using%20my%20app%20from%20quillfen.example");
}

TEST_F(BrowserLogicTest, SiteRowsChooseTheirScripts) {
    auto joined = [](const std::vector<std::string>& scripts) {
        std::string all;
        for (const auto& s : scripts)
            all += s + "\n";
        return all;
    };
    // Ordinary hosts: the ad-network links, the 17 classes and the 11 ids, one evaluation each.
    const auto generic = PageCleanup::siteScripts("news.example", "http://news.example/", false);
    // Thirty-one scripts in all: 3 for ad-network links, 17 for classes and 11 for ids.
    EXPECT_EQ(generic.size(), 3u + 17u + 11u);
    EXPECT_NE(joined(generic).find("adserver.example"), std::string::npos);
    // The maker's site: nothing.
    EXPECT_TRUE(PageCleanup::siteScripts("www.quillfen.example", "http://www.quillfen.example/", false).empty());
    // A site row leaves ad-network links alone.
    const auto tv = PageCleanup::siteScripts(BrowserSites::kTvNewsHost, "http://x/", false);
    EXPECT_EQ(tv.size(), 3u);
    // "lhref" appears in the generic ad-network scripts; its absence here shows the site row
    // replaced them rather than adding to them.
    EXPECT_EQ(joined(tv).find("lhref"), std::string::npos);
    // The aggregator: restyled once, then the generic clean-up.
    EXPECT_TRUE(PageCleanup::needsBodyMarginCheck(BrowserSites::kAggregatorHost));
    const auto restyle = PageCleanup::siteScripts(BrowserSites::kAggregatorHost, "http://x/", false);
    EXPECT_NE(joined(restyle).find("ISSHOWFRIENDLYPAGE=no"), std::string::npos);
    // With the last argument true the restyle is skipped, leaving the same 31 generic scripts;
    // with false the restyle script is included.
    EXPECT_EQ(PageCleanup::siteScripts(BrowserSites::kAggregatorHost, "http://x/", true).size(), generic.size());
    // The newspaper row defines the function its step calls before calling it.
    const auto paper = PageCleanup::siteScripts(BrowserSites::kNewspaperHost, "http://x/", false);
    ASSERT_EQ(paper.size(), 2u);
    // The definition must be in the first script because the second one calls it.
    EXPECT_NE(paper[0].find("window.getElementsByClassName ="), std::string::npos);
}

} // namespace
