// The player actions' texts and addresses: the station link, the escaped share addresses, the
// activity items and the default skins.
#include "core/Feed.h"
#include "player/PlayerActionsLogic.h"
#include "player/ToolPageCommandLogic.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using platform::ui::ActivityItem;
using platform::ui::ActivityType;

namespace {

// Builds a Feed with only host, port and mount set, each of which may be absent (nullopt), so each
// case below spells out just the three fields it varies.
Feed feedWith(std::optional<std::string> host, std::optional<std::string> port, std::optional<std::string> mount) {
    Feed f;
    f.setChost(std::move(host));
    f.setCport(std::move(port));
    f.setCmount(std::move(mount));
    return f;
}

} // namespace

// The host itself is the link in only two cases: port "ShoutCast" with mount "Song", or port
// "User" with mount "pls". Every other mix, including a ShoutCast port with no host, falls back to
// the stream address, e.g. host "relay.example" with port "80" still gives urlText.
TEST(PlayerActionsLogic, StationLinkIsTheHostOnlyForBonusStationsAndPlaylists) {
    // The stream address that is expected whenever the host is not the link.
    const std::string urlText = "http://127.0.0.1:8000/live";
    struct Case {
        const char* name;
        Feed feed;
        std::string link;
    } cases[] = {
        {"bonus station", feedWith("http://tune.example/pls?id=1", "ShoutCast", "Song"), "http://tune.example/pls?id=1"},
        {"resolved playlist", feedWith("http://127.0.0.1/list.pls", "User", "pls"), "http://127.0.0.1/list.pls"},
        {"directory feed", feedWith("relay.example", "80", "/abc"), urlText},
        {"typed stream", feedWith("http://127.0.0.1/s", "User", std::nullopt), urlText},
        {"no port, no mount", feedWith("h", std::nullopt, std::nullopt), urlText},
        {"bonus station without host", feedWith(std::nullopt, "ShoutCast", "pls"), urlText},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, because every case shares one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player::stationLink(c.feed, urlText), c.link);
    }
}

TEST(PlayerActionsLogic, ShareAddressesCarryTheirTextsEscaped) {
    // Characters that would end a query value or the address stay inside the value.
    const std::string link = "http://127.0.0.1:8000/a?b=1&c=2#x";
    // The link holds '&', '?' and '#', which would split the body or end the mail address if they
    // were not escaped.
    const std::string mail = player::shareMailAddress(link);
    // rfind at position 0 tests for a prefix, so the subject must come first and be escaped ("%20"
    // for spaces).
    ASSERT_EQ(mail.rfind("mailto:?subject=Listen%20to%20this%20feed&body=", 0), 0u) << mail;
    EXPECT_EQ(mail.find('#'), std::string::npos);
    // Exactly one '&' is left, the one between subject and body, so the link's own "&c=2" must be
    // percent-escaped.
    EXPECT_EQ(std::count(mail.begin(), mail.end(), '&'), 1);
    // Parsing the address back and decoding it fully must give back the exact texts, which shows
    // the escaping round-trips.
    const QUrlQuery mailQuery(QUrl(QString::fromStdString(mail)).query());
    EXPECT_EQ(mailQuery.queryItemValue("body", QUrl::FullyDecoded).toStdString(),
              link + "<br><br>To open this link on your desktop computer, open iTunes and press Ctrl+U or Command+U, "
                     "and paste the above URL.<br><br>Sent using my radio app from " + player::makerSite());
    EXPECT_EQ(mailQuery.queryItemValue("subject", QUrl::FullyDecoded).toStdString(), "Listen to this feed");

    // Holds '&', '#', double quotes, a non-ASCII letter and '%'; each of them must be escaped in
    // the tweet address.
    const std::string name = "Fire & Rescue #2 \"Öst\" 100%";
    const std::string tweet = player::microblogAddress(name);
    // "%23NowPlaying%20%22" is the escaped form of #NowPlaying followed by a space and an opening
    // quote.
    ASSERT_EQ(tweet.rfind("https://" + player::microblogHost() + "/intent/tweet?text=%23NowPlaying%20%22", 0), 0u)
        << tweet;
    const QUrl tweetUrl(QString::fromStdString(tweet));
    // An empty fragment shows that the '#' in the name did not end the query.
    EXPECT_TRUE(tweetUrl.fragment().isEmpty());
    EXPECT_EQ(QUrlQuery(tweetUrl.query()).queryItemValue("text", QUrl::FullyDecoded).toStdString(),
              "#NowPlaying \"" + name + "\" @ " + player::makerDomain());

    // Clipboard and share texts are plain: the name goes in unescaped.
    EXPECT_EQ(player::clipboardText(name), "I'm listening to \"" + name + "\" @ " + player::makerDomain());
    EXPECT_EQ(player::shareText("County Fire"), "#NowPlaying County Fire");
}

// activityItem answers one of five positions per activity. Mail fills text items with CRLF line
// breaks, while the microblog and clipboard activities share positions 1 and 2 and differ only in
// the "via" text at position 4.
TEST(PlayerActionsLogic, ActivityItemsForEachActivity) {
    const std::string store = player::freeEditionStorePage();
    // Only the presence of these two query parameters is checked, not the whole store address.
    EXPECT_NE(store.find("mt=8"), std::string::npos);
    EXPECT_NE(store.find("at=Kp3vXe"), std::string::npos);
    const std::string mailEnd = "\r\n\r\nTo open this link on your computer, open iTunes and press Ctrl+U or Command+U, "
                                "and paste the above URL.\r\n\r\nSent using my Corvane app from " +
                                player::makerSite();
    // Position 2 is an empty text and position 4 is none. The address carries the closing lines of
    // the mail appended to it.
    const std::vector<ActivityItem> mail = {ActivityItem::text("Hi!\r\n\r\nCheck out this station:"),
                                            ActivityItem::text("County Fire"), ActivityItem::text(""),
                                            ActivityItem::text("http://u" + mailEnd), ActivityItem::none()};
    const std::vector<ActivityItem> microblog = {ActivityItem::none(), ActivityItem::text("#NowPlaying X"),
                                                 ActivityItem::url(store), ActivityItem::none(),
                                                 ActivityItem::text("via @" + player::microblogAccount())};
    const std::vector<ActivityItem> other = {ActivityItem::none(), ActivityItem::text("#NowPlaying X"),
                                             ActivityItem::url(store), ActivityItem::none(), ActivityItem::none()};
    // Each of the three expected vectors has five items, so i covers every position.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(player::activityItem(ActivityType::Mail, i, "County Fire", "http://u", "#NowPlaying X"), mail[i]);
        EXPECT_EQ(player::activityItem(ActivityType::PostToTwitter, i, "County Fire", "http://u", "#NowPlaying X"),
                  microblog[i]);
        EXPECT_EQ(player::activityItem(ActivityType::CopyToPasteboard, i, "County Fire", "http://u", "#NowPlaying X"),
                  other[i]);
    }
}

// On the tablet idiom the height is ignored. Otherwise any height above 480 picks the tall image,
// as the 481 and 480 boundary shows.
TEST(PlayerActionsLogic, DefaultSkinByIdiomAndHeight) {
    EXPECT_EQ(player::defaultSkinImage(true, 1024), "corvaneipad.png");
    EXPECT_EQ(player::defaultSkinImage(true, 480), "corvaneipad.png");
    EXPECT_EQ(player::defaultSkinImage(false, 568), "graybg-568h.png");
    EXPECT_EQ(player::defaultSkinImage(false, 481), "graybg-568h.png");
    EXPECT_EQ(player::defaultSkinImage(false, 480), "graybg.png");
}

TEST(PlayerActionsLogic, RecordingNamesAndAddresses) {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(player::recordingName("Night shift", when), "Night shift");
    // With an empty name the recording is named by its time.
    const std::string dated = player::recordingName("", when);
    EXPECT_EQ(dated, player::mediumDateTime(when));
    EXPECT_NE(dated.find("2026"), std::string::npos) << dated;
    EXPECT_NE(dated.find("07"), std::string::npos) << dated; // seconds are part of the medium time
    for (const char* good : {"http://127.0.0.1:8000/live", "https://h.example/a?b=c"})
        EXPECT_TRUE(player::isRecordableAddress(good)) << good;
    for (const char* bad : {"", "not an address", "file:///etc/passwd", "http://", "ftp://h/x"})
        EXPECT_FALSE(player::isRecordableAddress(bad)) << bad;
}

// What the tools page's addresses mean: commands from page scripts, links from taps, and nothing
// else either way.
TEST(ToolPageCommands, ScriptsSendCommandsAndTapsOpenLinks) {
    using player::ToolPageAction;
    // One address, whether a tap or a page script sent it, and the action and argument expected
    // for it.
    struct Row {
        const char* url;
        bool tapped;
        ToolPageAction action;
        const char* argument;
    };
    const Row rows[] = {
        {"sleep://", false, ToolPageAction::Sleep, ""},
        {"alarm://now", false, ToolPageAction::Alarm, ""},
        {"hidead://", false, ToolPageAction::HideAds, ""},
        {"rr://0123", false, ToolPageAction::Proceed, ""},
        {"http://h.example/", false, ToolPageAction::Proceed, ""},
        {"sleep://", true, ToolPageAction::OpenInDesktop, "sleep://"},
        {"rr://0123", true, ToolPageAction::OpenFeed, "0123"},
        {"rr://1.2", true, ToolPageAction::OpenFeed, "1.2"},
        {"rr:", true, ToolPageAction::OpenFeed, ""},
        {"link://127.0.0.1:8000/live", true, ToolPageAction::OpenStreamLink, "http://127.0.0.1:8000/live"},
        {"safari://www.example.com/a", true, ToolPageAction::OpenInDesktop, "http://www.example.com/a"},
        {"https://h.example/x", true, ToolPageAction::LoadInView, "https://h.example/x"},
        {"file:///etc/passwd", true, ToolPageAction::LoadInView, "file:///etc/passwd"},
        {"smb://host/share", true, ToolPageAction::OpenInDesktop, "smb://host/share"},
        {"no scheme", true, ToolPageAction::OpenInDesktop, "no scheme"},
    };
    for (const Row& row : rows) {
        // The trace names the address and how it arrived, since the same address appears once by
        // script and once tapped.
        SCOPED_TRACE(std::string(row.url) + (row.tapped ? " tapped" : " by script"));
        const player::ToolPageCommand command = player::toolPageCommand(row.url, row.tapped);
        EXPECT_EQ(command.action, row.action);
        EXPECT_EQ(command.argument, row.argument);
    }
}
