// The near-me screen in-process: a fixed position from the settings (no positioning source), a
// stand-in directory service answering the JSON list, the real table and navigation.
#include "DirectoryServiceFixture.h"
#include "support/fixture/Handlers.h"

#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "directory/LocationGetter.h"
#include "directory/NearMeViewController.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "player/FeedViewController.h"
#include "support/screens/ScreenStackTest.h"

#include "platform/ui/AccessibleTree.h"

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::runMainLoopUntil;
using platform::location::LocationManager;

namespace {

// Seconds allowed for every wait in this file: main-loop conditions, server requests and timers
// stopping.
constexpr double kWait = 30.0;

// Cook County (about 16.5 km from the position), Lake County (about 55 km) and Los Angeles.
const char* const kReply = R"({"Feeds":[
    {"id":1001,"descr":"Chicago Police Zone 10","status":1,"bitrate":16,"listeners":412,
     "Counties":[{"lat":41.84,"lon":-87.82},{"lat":41.85,"lon":-87.80}]},
    {"id":1004,"descr":"Lake County Sheriff","status":0,"bitrate":128,
     "Counties":[{"lat":42.35,"lon":-87.98}]},
    {"id":1020,"descr":"LAPD Valley Bureau","status":1,"listeners":375,
     "Counties":[{"lat":34.05,"lon":-118.24}]}]})";

// Each test starts from the Menu screen with no positioning source and a fixed position in
// Chicago. It then pushes a new near-me screen with open().
class NearMeScreenTest : public ScreenStackTest {
protected:
    void SetUp() override {
        // If the directory service did not start, every test stops here.
        ASSERT_TRUE(service.started());
        auto& defaults = platform::UserDefaults::standard();
        // With no source selected, the fixed-position setting is the only place a position comes
        // from.
        defaults.setString(LocationManager::kSourceKey, LocationManager::kNoSource);
        defaults.setString(LocationManager::kFixedPositionKey, "41.88,-87.63");
        showScreens("Menu");
    }
    void TearDown() override {
        // The stack holds the screen too: it goes with the stack, before the delegate.
        screen.reset();
        closeScreens();
        auto& defaults = platform::UserDefaults::standard();
        defaults.removeObject(LocationManager::kSourceKey);
        defaults.removeObject(LocationManager::kFixedPositionKey);
        // Waits for the screen's timers to finish, so a pending request or time-out cannot fire
        // during the next test.
        EXPECT_TRUE(waitForTimersToStop(kWait));
    }

    void open() {
        screen = std::make_shared<NearMeViewController>();
        // Pushed without animation, so the screen is on top at once. Tests that open it again
        // reset and pop the old one first.
        navigation->pushViewController(screen, false);
    }
    // While locating, loading or failing, the screen shows its status text in the first row of
    // section 0.
    std::string message() { return screen->tableView().rowTexts(0).at(0); }
    std::string detail(int row) {
        auto cell = screen->tableView().cellForRowAtIndexPath({0, row});
        // A row with no cell reads "<no cell>", so the failure message stays readable.
        return cell ? cell->detailTextLabel().text() : "<no cell>";
    }
    bool waitForReply() {
        // The screen is not loading while it is still locating (see the tap with no position
        // below), so requiring a known position keeps this from returning before the request is
        // even sent.
        return runMainLoopUntil([&] { return !screen->isLoading() && screen->lastKnownLocation(); }, kWait);
    }
    std::vector<std::string> requestedKeys() {
        std::vector<std::string> keys;
        for (const auto& request : service.server().requests())
            keys.push_back(request.query.substr(request.query.rfind('=') + 1));
        return keys;
    }

    DirectoryServiceFixture service;
    std::shared_ptr<NearMeViewController> screen;
};

} // namespace

// Only the police feed has counties inside 20 km. Lake is about 55 km away and Los Angeles is far
// off. Its two near counties still give one row.
TEST_F(NearMeScreenTest, ListsTheFeedsNearTheFixedPositionOnceEach) {
    service.answer("feeds", kReply);
    open();
    // Before any reply, the screen shows the locating state.
    EXPECT_EQ(screen->title(), "Scanning...");
    EXPECT_EQ(message(), "Locating Your Position");
    EXPECT_EQ(detail(0), "Current Status");
    ASSERT_TRUE(waitForReply());
    ASSERT_TRUE(service.server().waitForRequests(1, kWait));
    // The first search sends the default first key, the same one NearMeFeedsTest expects.
    EXPECT_EQ(service.server().requests()[0].query, "a=feeds&type=json&key=4815263");

    EXPECT_EQ(screen->tableView().rowTexts(0), (std::vector<std::string>{"Chicago Police Zone 10"}));
    EXPECT_EQ(screen->title(), "1 Local Feeds");
    EXPECT_EQ(navigation->navigationBarTitle(), "1 Local Feeds");
    EXPECT_EQ(detail(0), "412 listeners");
    auto cell = screen->tableView().cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    // Status 1 shows the on.png icon.
    EXPECT_EQ(cell->imageView().imageName(), "on.png");
    EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    // The detail is drawn in dark grey (50/255), and no line separates the rows.
    {
        // The darkest pixel of the detail label must be near 50. The 40 to 60 range leaves room
        // for antialiased text.
        const QImage detailShot = cell->detailTextLabel().widget()->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < detailShot.height(); ++y)
            for (int x = 0; x < detailShot.width(); ++x)
                darkest = std::min(darkest, qGray(detailShot.pixel(x, y)));
        EXPECT_LE(darkest, 60);
        EXPECT_GE(darkest, 40);
        cell->widget()->clearFocus(); // the keyboard's ring is drawn on the row's edge
        const QImage row = cell->widget()->grab().toImage();
        int lineDarkest = 255;
        // Scans the row's bottom pixel line, leaving out 20 px on the left and 40 on the right,
        // and expects pure white.
        for (int x = 20; x < row.width() - 40; ++x)
            lineDarkest = std::min(lineDarkest, qGray(row.pixel(x, row.height() - 1)));
        EXPECT_EQ(lineDarkest, 255) << "a separator under the row";
    }
    // The position finder let go of the location service once it had the position.
    EXPECT_TRUE(
        runMainLoopUntil([&] { return screen->locationGetter()->locationManager() == nullptr; }, kWait));

    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    // A screen reader hears the row whole, and every control by its name.
    EXPECT_EQ(a11y::names(window->widget(), QAccessible::ListItem),
              (std::vector<std::string>{"Chicago Police Zone 10, 412 listeners, Online"}));
    EXPECT_TRUE(a11y::silentControls(window->widget()).empty());

    // A tap hands the listed record itself to a new player.
    service.answer("feed", "<response><feeds/></response>");
    ASSERT_TRUE(screen->tableView().tapRowAtIndexPath({0, 0}));
    auto player = std::dynamic_pointer_cast<FeedViewController>(navigation->topViewController());
    ASSERT_TRUE(player);
    // Compares pointers: the player holds the same object as the screen's list.
    EXPECT_EQ(player->feed(), screen->feedlist()[0]);
    EXPECT_FALSE(screen->tableView().indexPathForSelectedRow());
    // Pops the player so TearDown starts from the near-me screen.
    navigation->popViewControllerAnimated(false);
}

TEST_F(NearMeScreenTest, AnEmptyReplyOffersTheWiderSearchWithTheMainKey) {
    // Lake's county, at about 55 km, is outside the first radius but inside the expanded one.
    service.answer("feeds", R"({"Feeds":[{"id":1004,"descr":"Lake County Sheriff",
        "Counties":[{"lat":42.35,"lon":-87.98}]}]})");
    open();
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(screen->title(), "No Local Stations");
    EXPECT_EQ(message(), "Tap to Expand Search Radius");

    ASSERT_TRUE(screen->tableView().tapRowAtIndexPath({0, 0}));
    // The title and message change as soon as the row is tapped, before any reply arrives.
    EXPECT_EQ(screen->title(), "Scanning...");
    EXPECT_EQ(message(), "Expanding Search Radius");
    EXPECT_TRUE(screen->expandSearch());
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(screen->tableView().rowTexts(0), (std::vector<std::string>{"Lake County Sheriff"}));
    EXPECT_EQ(detail(0), "0 listeners");
    // Two requests went out: the first key, then the expanded key.
    EXPECT_EQ(requestedKeys(), (std::vector<std::string>{"4815263", "29384756"}));
}

TEST_F(NearMeScreenTest, BrokenRepliesAndFailedConnectionsSayWhyAndOfferTheWiderSearch) {
    // The reply is cut off after the description, so it fails as "not a list of feeds".
    service.answer("feeds", R"({"Feeds":[{"descr":"Broken")");
    open();
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(screen->title(), "Error");
    EXPECT_EQ(message(),
              "The list could not be loaded. The answer is not a list of feeds. Tap to Expand Search Radius");

    // The service goes away: the screen says so, and a tap tries again.
    service.server().stop();
    ASSERT_TRUE(screen->tableView().tapRowAtIndexPath({0, 0}));
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(screen->title(), "Error");
    EXPECT_EQ(message(),
              "The list could not be loaded. Could not connect to the server. Tap to Expand Search Radius");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_TRUE(screen->tableView().tapRowAtIndexPath({0, 0}));
    // After the connection failure, a tap starts a new load at once.
    EXPECT_TRUE(screen->isLoading());
    ASSERT_TRUE(waitForReply());
}

// Servers that lie: one that takes the request and never answers, or trickles its head, is given
// up at the time-out and the screen says so; an error page is a failure too; and an answer with
// one feed the reader cannot take lists the good feed beside it.
TEST_F(NearMeScreenTest, ServersThatSayNothingAreGivenUpAndUnreadableFeedsArePassedOver) {
    // Its county is Cook's, within 20 km of the fixed position.
    const std::string good =
        R"({"id":7,"descr":"Good Feed","status":1,"Counties":[{"lat":41.84,"lon":-87.82}]})";
    struct Case {
        const char* name;
        fixture::Handler handler;
        std::string message; // empty: the good feed is listed
    };
    const Case cases[] = {
        {"silent", [](const fixture::Request&, fixture::Connection& c) { c.stall(); },
         "The list could not be loaded. The server did not answer. Tap to Expand Search Radius"},
        {"trickle",
         [](const fixture::Request&, fixture::Connection& c) {
             // Sends part of the status line and header, then one byte every 0.1 s. It stops only
             // when a write or sleep fails, for example when the client closes. The steady trickle
             // keeps the connection alive, so only an overall time-out ends it.
             if (!c.write("HTTP/1.1 200 OK\r\nX-Slow: "))
                 return;
             while (c.write("a") && c.sleepFor(0.1)) {
             }
         },
         "The list could not be loaded. The server did not answer. Tap to Expand Search Radius"},
        {"error page",
         fixture::staticContent(502, {{"Content-Type", "text/html"}}, "<html>Bad Gateway</html>"),
         "The list could not be loaded. The server answered with an error (HTTP 502). Tap to Expand Search "
         "Radius"},
        {"1e400",
         fixture::staticContent(200, {{"Content-Type", "application/json"}},
                                R"({"Feeds":[{"id":8,"descr":"Huge","Counties":[{"lat":1e400,"lon":0}]},)" +
                                    good + "]}"),
         ""},
        {"too deep",
         fixture::staticContent(200, {{"Content-Type", "application/json"}},
                                R"({"Feeds":[{"id":9,"descr":"Deep","x":)" + std::string(3000, '[') +
                                    std::string(3000, ']') + "}," + good + "]}"),
         ""},
    };
    // A short time-out setting, so the silent and trickling servers are given up well within
    // kWait.
    platform::UserDefaults::standard().setString("directoryTimeout", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server on its own port, and the server stops when this iteration
        // ends.
        fixture::FixtureServer liar;
        liar.routePrefix("/audio/", c.handler);
        ASSERT_TRUE(liar.start());
        platform::UserDefaults::standard().setString("directoryHost",
                                                     "127.0.0.1:" + std::to_string(liar.port()));
        // From the second case on, the old screen is dropped, so open() pushes a new one that asks
        // the new host.
        if (screen) {
            screen.reset();
            navigation->popViewControllerAnimated(false);
        }
        open();
        ASSERT_TRUE(waitForReply());
        ASSERT_TRUE(liar.waitForRequests(1, kWait));
        if (c.message.empty()) {
            EXPECT_EQ(screen->tableView().rowTexts(0), std::vector<std::string>{"Good Feed"});
            EXPECT_EQ(screen->title(), "1 Local Feeds");
        } else {
            EXPECT_EQ(screen->title(), "Error");
            EXPECT_EQ(message(), c.message);
        }
    }
    platform::UserDefaults::standard().removeObject("directoryTimeout");
}

// The largest answer a near-me load takes is read whole (off the window's thread) and listed;
// answers that unpack or run past it fail as a broken connection does: the message row says so,
// and nothing is listed.
TEST_F(NearMeScreenTest, AnswersUpToTheLimitAreListedAndLongerOnesFailLikeABrokenConnection) {
    const std::string feed =
        R"({"id":7,"descr":"Near Feed","status":1,"Counties":[{"lat":41.84,"lon":-87.82}]})";
    std::string large = R"({"Feeds":[)" + feed;
    size_t count = 1;
    // Adds copies while the text, one more copy and 8 bytes stay under documentBodyLimit. After
    // the last comma, copy and the closing "]}", the text is still below the limit.
    while (large.size() + feed.size() + 8 < platform::URLRequest::documentBodyLimit) {
        large += "," + feed;
        ++count;
    }
    large += "]}";
    service.answer("feeds", large);
    open();
    ASSERT_TRUE(waitForReply());
    // Every copy sits in Cook, so every copy is listed.
    EXPECT_EQ(screen->feedlist().size(), count);
    EXPECT_EQ(screen->title(), std::to_string(count) + " Local Feeds");

    const std::vector<std::pair<const char*, fixture::Handler>> liars = {
        {"gzip", fixture::compressionBomb("gzip", size_t(512) << 20, 200, "application/json")},
        {"endless", fixture::endlessBody({{"Content-Type", "application/json"}}, feed + ",")},
    };
    for (const auto& [name, handler] : liars) {
        SCOPED_TRACE(name);
        fixture::FixtureServer liar;
        liar.routePrefix("/audio/", handler);
        ASSERT_TRUE(liar.start());
        platform::UserDefaults::standard().setString("directoryHost",
                                                     "127.0.0.1:" + std::to_string(liar.port()));
        // Drops the previous screen before opening a new one against the new host.
        screen.reset();
        navigation->popViewControllerAnimated(false);
        open();
        ASSERT_TRUE(waitForReply());
        ASSERT_TRUE(liar.waitForRequests(1, kWait));
        EXPECT_TRUE(screen->feedlist().empty());
        EXPECT_EQ(message(), "The list could not be loaded. The answer is larger than the 4194304 bytes this "
                             "load takes. Tap to Expand Search Radius");
        EXPECT_TRUE(AlertView::visibleAlerts().empty());
    }
}

TEST_F(NearMeScreenTest, WithoutAnyPositionItSaysSoAndATapLooksAgain) {
    // With no positioning source and no fixed position, the screen has no way to find a position.
    platform::UserDefaults::standard().removeObject(LocationManager::kFixedPositionKey);
    service.answer("feeds", kReply);
    open();
    // The alert appears only after the position lookup gives up, so the test waits for it.
    ASSERT_TRUE(runMainLoopUntil([&] { return !AlertView::visibleAlerts().empty(); }, kWait));
    auto alert = AlertView::visibleAlerts().at(0);
    EXPECT_EQ(alert->title(), LocationGetter::kAlertTitle);
    EXPECT_EQ(alert->message(), LocationGetter::kAlertMessage);
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Dismiss"}));
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(screen->title(), "Error");
    EXPECT_EQ(message(), "Location Not Found");

    // A tap with no position asks for it again instead of measuring from nowhere.
    ASSERT_TRUE(screen->tableView().tapRowAtIndexPath({0, 0}));
    EXPECT_EQ(screen->title(), "Scanning...");
    EXPECT_EQ(message(), "Locating Your Position");
    EXPECT_FALSE(screen->isLoading());
    ASSERT_TRUE(runMainLoopUntil([&] { return !AlertView::visibleAlerts().empty(); }, kWait));
    AlertView::visibleAlerts().at(0)->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(service.server().requests().empty());

    // Once a position exists the search runs with the first radius.
    platform::UserDefaults::standard().setString(LocationManager::kFixedPositionKey, "41.88,-87.63");
    ASSERT_TRUE(screen->tableView().tapRowAtIndexPath({0, 0}));
    ASSERT_TRUE(waitForReply());
    EXPECT_FALSE(screen->expandSearch());
    EXPECT_EQ(screen->tableView().rowTexts(0), (std::vector<std::string>{"Chicago Police Zone 10"}));
}
