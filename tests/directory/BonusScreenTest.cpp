// The bonus stations' screens in-process: the genre list and station lists read from the lists
// that come with the program, loaded from the demo server's proxy pages (in this process), and
// from stand-ins that fail or answer something particular.
#include "DemoRoutes.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "directory/BonusStations.h"
#include "directory/RootViewController.h"
#include "directory/SCGenreViewController.h"
#include "directory/SCSearchViewController.h"
#include "directory/ShoutCastViewController.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "player/FeedViewController.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/screens/ScreenStackTest.h"

#include "platform/ui/AccessibleTree.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace platform::ui;
using platform::runMainLoopUntil;

namespace {

// Bound passed to every main-loop wait and to the timer check in TearDown.
constexpr double kWait = 30.0;

// The genre screen's rows in the order it shows them; each one also names a bundled station list
// that is checked in the last test.
const char* const kGenres[] = {"Alternative", "Blues", "Classical", "Country",
                               "Electronic",  "Jazz",  "News",      "Rock"};

// Answers the server's loopback address and port, in the form the bonus host defaults take.
std::string host(const fixture::FixtureServer& server) {
    return "127.0.0.1:" + std::to_string(server.port());
}

class BonusScreenTest : public ScreenStackTest {
protected:
    void SetUp() override {
        std::string error;
        // The demo routes serve the proxy pages and the audio that the bundled lists point at.
        ASSERT_TRUE(demo::addRoutes(demoServer, CORVANE_TEST_AUDIO_DIR, error)) << error;
        ASSERT_TRUE(demoServer.start()) << demoServer.error();
        // A port where nobody listens any more.
        fixture::FixtureServer closed;
        // A server that is started and stopped at once leaves a port with no listener, which later
        // makes a host that refuses connections.
        ASSERT_TRUE(closed.start());
        closedHost = host(closed);
        closed.stop();

        auto& defaults = platform::UserDefaults::standard();
        // All three hosts point at the demo server, so any load a test does not redirect lands
        // there and is counted in its requests.
        defaults.setString("bonusMainHost", host(demoServer));
        defaults.setString("bonusSecondHost", host(demoServer));
        defaults.setString("bonusDirectoryHost", host(demoServer));
        // Kept copies from earlier runs would be read before the bundled lists and would change
        // the listener counts the tests check.
        removeSavedCopies();

        showScreens("Menu");
    }
    void TearDown() override {
        closeScreens();
        auto& defaults = platform::UserDefaults::standard();
        for (const char* key : {"bonusMainHost", "bonusSecondHost", "bonusDirectoryHost", "searchTerm"})
            defaults.removeObject(key);
        removeSavedCopies();
        // The test fails if timers are still running after kWait, so no load started here can fire
        // into the next test.
        EXPECT_TRUE(waitForTimersToStop(kWait));
    }
    // Removes the kept copy of every term these tests refresh or search; std::remove leaves a
    // missing file alone.
    static void removeSavedCopies() {
        for (const char* term : {"Jazz", "top500", "Polka"})
            std::remove(BonusStations::savedCopyPath(term)->c_str());
    }

    void push(std::shared_ptr<ViewController> screen) {
        navigation->pushViewController(std::move(screen), false);
    }
    // Makes a station screen for an action and term and pushes it without animation; the actions
    // used here are "genre", "search" and "refresh".
    std::shared_ptr<ShoutCastViewController> stations(const std::string& action, const std::string& term) {
        auto screen = std::make_shared<ShoutCastViewController>();
        screen->setScAction(action);
        screen->setScTerm(term);
        push(screen);
        return screen;
    }
    // Loading starts when the screen is shown; this waits until it ends and answers false if it is
    // still loading after kWait.
    static bool waitForLoad(ShoutCastViewController& screen) {
        return runMainLoopUntil([&] { return !screen.isLoading(); }, kWait);
    }
    // Answers a marker when the table has no cell for the row, so a missing row fails the
    // comparison instead of crashing.
    static std::string detail(ShoutCastViewController& screen, int row) {
        auto cell = screen.tableView().cellForRowAtIndexPath({0, row});
        return cell ? cell->detailTextLabel().text() : "<no cell>";
    }
    // Taps the row whose text matches, then waits for the push it causes to finish, so that top()
    // afterwards sees the new screen.
    void tapRow(TableView& table, const std::string& text) {
        const auto texts = table.rowTexts(0);
        auto it = std::find(texts.begin(), texts.end(), text);
        ASSERT_NE(it, texts.end()) << text;
        ASSERT_TRUE(table.tapRowAtIndexPath({0, int(it - texts.begin())}));
        ASSERT_TRUE(runMainLoopUntil([&] { return !navigation->isTransitioning(); }, kWait));
    }

    fixture::FixtureServer demoServer;
    std::string closedHost;
};

} // namespace

TEST_F(BonusScreenTest, GenresOpenTheBundledStationListsAndComeBackToTheTop) {
    auto genres = std::make_shared<SCGenreViewController>();
    push(genres);
    EXPECT_EQ(genres->title(), "Genres");
    EXPECT_EQ(genres->tableView().headerTitleForSection(0), "Pick a Genre");
    EXPECT_EQ(genres->tableView().rowTexts(0),
              std::vector<std::string>(std::begin(kGenres), std::end(kGenres)));

    // Jazz opens a genre screen titled after the row, with a Refresh button and its own header.
    tapRow(genres->tableView(), "Jazz");
    auto jazz = top<ShoutCastViewController>();
    ASSERT_TRUE(jazz);
    EXPECT_EQ(jazz->scAction(), "genre");
    EXPECT_EQ(jazz->title(), "Jazz");
    EXPECT_EQ(navigation->rightButtonTitle(), "Refresh");
    EXPECT_EQ(jazz->tableView().headerTitleForSection(0), "Pick a Source");
    ASSERT_TRUE(waitForLoad(*jazz)); // the kept list is read off the window's thread
    EXPECT_EQ(jazz->tableView().rowTexts(0),
              (std::vector<std::string>{"Blue Lantern Jazz", "Smooth Harbour Jazz", "Bebop Basement"}));
    EXPECT_EQ(detail(*jazz, 1), "64 kbps");
    // A genre screen reads a list that comes with the program, so nothing has been asked of the
    // server.
    EXPECT_TRUE(demoServer.requests().empty());

    navigation->popViewControllerAnimated(false);
    // After the pop the genre screen still holds one feed for each of the eight genres.
    EXPECT_EQ(genres->feedlist().size(), std::size(kGenres));

    // Coming back from a station list the list shows from its very top, header and all, also
    // when it had been scrolled down (here: a view shorter than the list).
    TableView& table = genres->tableView();
    // At 200 points high the view is shorter than its rows, so scrolling to the last row moves the
    // offset well past the header.
    table.setFrame({0, 0, 320, 200});
    table.scrollToRowAtIndexPath({0, table.numberOfRowsInSection(0) - 1});
    ASSERT_GT(table.contentOffset().y, 40);
    // viewWillAppear is called by hand, as navigating back would call it, and has to reset the
    // offset to 0.
    genres->viewWillAppear(false);
    EXPECT_EQ(table.contentOffset().y, 0);
}

TEST_F(BonusScreenTest, RefreshTakesTheScreensPlaceAndKeepsTheListForNextTime) {
    // A search of the same text is never kept.
    auto search = stations("search", "Jazz");
    ASSERT_TRUE(waitForLoad(*search));
    // Search rows show bitrate and listener count; the genre screen at the end of this test shows
    // only the bitrate.
    EXPECT_EQ(detail(*search, 0), "128 kbps - 910 listeners");
    EXPECT_FALSE(platform::fileExists(*BonusStations::savedCopyPath("Jazz")));
    navigation->popViewControllerAnimated(false);
    // The requests made so far are counted so that the refresh's single request can be found after
    // them.
    const size_t before = demoServer.requests().size();

    push(std::make_shared<SCGenreViewController>());
    auto jazz = stations("genre", "Jazz");
    ASSERT_TRUE(waitForLoad(*jazz));
    ASSERT_EQ(jazz->feedlist().at(0)->clisteners(), "606"); // the bundled list's count
    // The depth is recorded to show that Refresh replaces the screen instead of pushing onto it.
    const size_t depth = navigation->viewControllers().size();

    navigation->tapRightButton();
    auto fresh = top<ShoutCastViewController>();
    ASSERT_TRUE(fresh);
    ASSERT_NE(fresh, jazz);
    EXPECT_EQ(fresh->scAction(), "refresh");
    EXPECT_EQ(fresh->scTerm(), "Jazz");
    EXPECT_EQ(navigation->viewControllers().size(), depth);
    // Same depth, and the back button still leads to Genres, so the refresh took the genre
    // screen's place.
    EXPECT_EQ(navigation->backButtonTitle(), "Genres");
    // A refresh screen offers no further Refresh.
    EXPECT_EQ(navigation->rightButtonTitle(), "");
    EXPECT_EQ(fresh->tableView().rowTexts(0), (std::vector<std::string>{"Loading..."}));
    ASSERT_TRUE(waitForLoad(*fresh));
    ASSERT_EQ(demoServer.requests().size(), before + 1);
    // A refresh asks the proxy with a search for the term.
    EXPECT_EQ(demoServer.requests()[before].target, "/p.php?search=Jazz");
    EXPECT_EQ(fresh->tableView().rowTexts(0).at(0), "Blue Lantern Jazz");
    EXPECT_EQ(detail(*fresh, 0), "128 kbps - 910 listeners");
    // A refresh that succeeds writes the kept copy.
    EXPECT_TRUE(platform::fileExists(*BonusStations::savedCopyPath("Jazz")));

    // The next genre screen reads the kept copy before the bundled list.
    navigation->popViewControllerAnimated(false);
    auto again = stations("genre", "Jazz");
    ASSERT_TRUE(waitForLoad(*again));
    // 910 is the server's count, so the kept copy written by the refresh was read instead of the
    // bundled list with 606.
    EXPECT_EQ(again->feedlist().at(0)->clisteners(), "910");
    EXPECT_EQ(detail(*again, 0), "128 kbps");
}

TEST_F(BonusScreenTest, AFailedLoadOffersARetryThatGoesToTheSecondHost) {
    // The main host refuses connections, so the first load fails.
    platform::UserDefaults::standard().setString("bonusMainHost", closedHost);
    auto refresh = stations("refresh", "Jazz");
    EXPECT_EQ(refresh->tableView().rowTexts(0), (std::vector<std::string>{"Loading..."}));
    ASSERT_TRUE(waitForLoad(*refresh));
    EXPECT_EQ(
        refresh->tableView().rowTexts(0),
        (std::vector<std::string>{"The list could not be loaded. Could not connect to the server. Retry?"}));
    EXPECT_EQ(detail(*refresh, 0), "Tap to reload");
    // One line is 44 points high; the reason takes more lines, and the row grows with them.
    EXPECT_GT(refresh->tableView().rectForRowAtIndexPath({0, 0}).height, 44);
    // A load that gets no answer shows only the message row, with no alert.
    EXPECT_TRUE(AlertView::visibleAlerts().empty());

    ASSERT_TRUE(refresh->tableView().tapRowAtIndexPath({0, 0}));
    // While it reloads the row shows one line again, at the standard height of 44.
    EXPECT_EQ(refresh->tableView().rowTexts(0), (std::vector<std::string>{"Reloading..."}));
    EXPECT_EQ(refresh->tableView().rectForRowAtIndexPath({0, 0}).height, 44);
    ASSERT_TRUE(waitForLoad(*refresh));
    // The closed main host saw nothing and the demo server had no earlier requests, so this single
    // request is the retry reaching the second host.
    ASSERT_EQ(demoServer.requests().size(), 1u);
    EXPECT_EQ(refresh->feedlist().size(), 3u);
    // No row stays selected after the tap on the message row.
    EXPECT_FALSE(refresh->tableView().indexPathForSelectedRow());
    // The screen is still a refresh: what the reload brought is kept.
    EXPECT_TRUE(platform::fileExists(*BonusStations::savedCopyPath("Jazz")));

    // On a genre screen with no list of its own, the message row has no text, and its reload
    // is not kept.
    auto unknown = stations("genre", "Polka");
    ASSERT_TRUE(waitForLoad(*unknown));
    EXPECT_EQ(unknown->tableView().rowTexts(0), (std::vector<std::string>{""}));
    EXPECT_EQ(detail(*unknown, 0), "Tap to reload");
    ASSERT_TRUE(unknown->tableView().tapRowAtIndexPath({0, 0}));
    ASSERT_TRUE(waitForLoad(*unknown));
    // The reload reaches the server, and since its answer lists no stations, the row says so.
    EXPECT_EQ(demoServer.requests().back().target, "/p.php?search=Polka");
    EXPECT_EQ(unknown->tableView().rowTexts(0), (std::vector<std::string>{"No stations found"}));
    EXPECT_FALSE(platform::fileExists(*BonusStations::savedCopyPath("Polka")));
}

// An error status is a failed load, whatever its body: the screen says so as it does for a load
// that got no answer (the retry row), lists nothing of it, and the list kept before stays.
TEST_F(BonusScreenTest, ARefreshAnsweredWithAnErrorPageKeepsTheListItHad) {
    // The 404 body is a well-formed station list, so only its status can make the load fail.
    const std::vector<std::pair<int, std::string>> answers = {
        {502, "<html><body><h1>502 Bad Gateway</h1>" + std::string(600, ' ') + "</body></html>"},
        {404, "<stationlist><station name=\"Error FM\" id=\"7\" br=\"128\" lc=\"9\" genre=\"Jazz\"/>" +
                  std::string(600, ' ') + "</stationlist>"},
    };
    for (const auto& [status, body] : answers) {
        SCOPED_TRACE(status);
        // A fresh server for each answer, so its request count belongs to this case alone.
        fixture::FixtureServer proxy;
        proxy.route("/p.php", fixture::staticContent(status, {{"Content-Type", "text/html"}}, body));
        ASSERT_TRUE(proxy.start());
        platform::UserDefaults::standard().setString("bonusMainHost", host(proxy));
        auto refresh = stations("refresh", "Jazz");
        ASSERT_TRUE(waitForLoad(*refresh));
        ASSERT_EQ(proxy.requests().size(), 1u);
        EXPECT_EQ(refresh->tableView().rowTexts(0),
                  (std::vector<std::string>{
                      "The list could not be loaded. The server answered with an error (HTTP " +
                      std::to_string(status) + "). Retry?"}));
        EXPECT_TRUE(refresh->feedlist().empty());
        EXPECT_FALSE(platform::fileExists(*BonusStations::savedCopyPath("Jazz")));
        navigation->popViewControllerAnimated(false);
        auto again = stations("genre", "Jazz");
        ASSERT_TRUE(waitForLoad(*again));
        // Passing through the refresh left the bundled list in place.
        EXPECT_EQ(again->feedlist().at(0)->clisteners(), "606"); // still the bundled list
        navigation->popViewControllerAnimated(false);
    }
}

// Answers that unpack or run past the size a station list may have: the refresh fails as a load
// that got no answer does (the retry row), and nothing of it is kept.
TEST_F(BonusScreenTest, AnAnswerPastTheListsSizeLimitFailsAndIsNotKept) {
    const std::string station = R"(<station name="Huge" id="1" br="128" lc="1" genre="Jazz"/>)";
    std::string list = "<stationlist>";
    // The list is built past 6 << 20 bytes (6 MiB), beyond the 4194304 bytes (4 MiB) the load
    // takes.
    while (list.size() < (size_t(6) << 20))
        list += station;
    list += "</stationlist>";
    // Three ways past the limit: a deflated body that inflates past it, a gzip bomb of 1 << 30
    // bytes unpacked, and a body that never ends.
    const std::vector<std::pair<const char*, fixture::Handler>> answers = {
        {"deflate",
         fixture::staticContent(200, {{"Content-Type", "text/xml"}, {"Content-Encoding", "deflate"}},
                                fixture::compressed(list, "deflate"))},
        {"gzip bomb", fixture::compressionBomb("gzip", size_t(1) << 30)},
        {"endless", fixture::endlessBody({{"Content-Type", "text/xml"}}, station)},
    };
    for (const auto& [name, handler] : answers) {
        SCOPED_TRACE(name);
        fixture::FixtureServer liar;
        liar.route("/p.php", handler);
        ASSERT_TRUE(liar.start());
        platform::UserDefaults::standard().setString("bonusMainHost", host(liar));
        auto refresh = stations("refresh", "Jazz");
        ASSERT_TRUE(waitForLoad(*refresh));
        // All three cases end with the same message, which names the limit in bytes.
        EXPECT_EQ(
            refresh->tableView().rowTexts(0),
            (std::vector<std::string>{"The list could not be loaded. The answer is larger than the 4194304 "
                                      "bytes this load takes. Retry?"}));
        EXPECT_TRUE(refresh->feedlist().empty());
        EXPECT_FALSE(platform::fileExists(*BonusStations::savedCopyPath("Jazz")));
        navigation->popViewControllerAnimated(false);
    }
}

// Servers that lie to a refresh: one that says nothing, one that trickles its head, an HTML page,
// a well-formed list of 200,000 nested elements. Each is given up or refused, the message row
// says why and offers the reload, and the list kept before stays.
TEST_F(BonusScreenTest, ARefreshFromALyingServerSaysWhyAndKeepsTheListItHad) {
    // One station followed by 200,000 nested elements: well-formed, but very deep.
    std::string nested = "<stationlist><station name=\"Deep FM\" id=\"1\" br=\"64\" lc=\"1\"/>";
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";
    for (int i = 0; i < 200000; ++i)
        nested += "</a>";
    nested += "</stationlist>";
    const std::string html = "<!DOCTYPE html><html><head><title>Welcome</title></head><body><p>Hello<br>"
                             "<img src=x></p>" +
                             std::string(600, ' ') + "</body></html>";
    const struct {
        const char* name;
        fixture::Handler handler;
        std::string message;
        size_t rows;
    } cases[] = {
        {"silent", [](const fixture::Request&, fixture::Connection& c) { c.stall(); },
         "The list could not be loaded. The server did not answer. Retry?", 0},
        {"trickle",
         [](const fixture::Request&, fixture::Connection& c) {
             // Writes an unfinished status head and then one more byte after each sleepFor(0.1),
             // so data keeps arriving but the head never ends; a failed write or sleep ends the
             // handler.
             if (!c.write("HTTP/1.1 200 OK\r\nX-Slow: "))
                 return;
             while (c.write("a") && c.sleepFor(0.1)) {
             }
         },
         "The list could not be loaded. The server did not answer. Retry?", 0},
        {"html", fixture::staticContent(200, {{"Content-Type", "text/html"}}, html),
         "The list could not be loaded. The answer is not a station list. Retry?", 0},
        {"nested", fixture::staticContent(200, {{"Content-Type", "text/xml"}}, nested), "Deep FM", 1},
    };
    // A directoryTimeout of 1 makes the loads from the silent and trickling servers give up
    // quickly; it is removed after the loop.
    platform::UserDefaults::standard().setString("directoryTimeout", "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::FixtureServer liar;
        liar.route("/p.php", c.handler);
        ASSERT_TRUE(liar.start());
        platform::UserDefaults::standard().setString("bonusMainHost", host(liar));
        auto refresh = stations("refresh", "Jazz");
        ASSERT_TRUE(waitForLoad(*refresh));
        EXPECT_EQ(refresh->tableView().rowTexts(0), std::vector<std::string>{c.message});
        EXPECT_EQ(refresh->feedlist().size(), c.rows);
        // Only failed cases turn the first row into the reload row.
        if (!c.rows)
            EXPECT_EQ(detail(*refresh, 0), "Tap to reload");
        // Alerts raised by a case are dismissed so that they do not linger into the next case.
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Not even the deep list, which was listed, is kept.
        EXPECT_FALSE(platform::fileExists(*BonusStations::savedCopyPath("Jazz")));
        navigation->popViewControllerAnimated(false);
        auto again = stations("genre", "Jazz");
        ASSERT_TRUE(waitForLoad(*again));
        EXPECT_EQ(again->feedlist().at(0)->clisteners(), "606"); // still the bundled list
        navigation->popViewControllerAnimated(false);
    }
    platform::UserDefaults::standard().removeObject("directoryTimeout");
}

// A list kept on the device is read off the window's thread: the screen shows at once with
// "Loading..." and lists the stations when they are read; a kept list of absurd shape (kept by an
// earlier version) gives way to the bundled one.
TEST_F(BonusScreenTest, TheKeptListIsReadOffTheWindowsThread) {
    std::string nested = "<stationlist><station name=\"Deep FM\" id=\"1\" br=\"64\" lc=\"1\"/>";
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";
    for (int i = 0; i < 200000; ++i)
        nested += "</a>";
    nested += "</stationlist>";
    // A kept copy of absurd depth is written where a refresh would keep it.
    ASSERT_TRUE(platform::writeFileAtomically(*BonusStations::savedCopyPath("Jazz"), nested, nullptr));
    auto jazz = stations("genre", "Jazz");
    EXPECT_TRUE(jazz->isLoading());
    // Right after the push the screen is still loading and shows Loading..., so reading the copy
    // did not hold up the push.
    EXPECT_EQ(jazz->tableView().rowTexts(0), std::vector<std::string>{"Loading..."});
    ASSERT_TRUE(waitForLoad(*jazz));
    // The bundled Jazz list is shown in place of the deep copy.
    EXPECT_EQ(jazz->tableView().rowTexts(0),
              (std::vector<std::string>{"Blue Lantern Jazz", "Smooth Harbour Jazz", "Bebop Basement"}));
    // Giving way to the bundled list raises no alert.
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(BonusScreenTest, SearchSendsTheEscapedTermAndRemembersIt) {
    fixture::FixtureServer proxy;
    // The one station in this answer carries the no-stations name, and the screen shows its own
    // message for it.
    proxy.route("/p.php", fixture::staticContent(200, {{"Content-Type", "text/xml"}},
                                                 R"(<stationlist><station name="No Stations Found" id="0"/>
                                                    </stationlist>)"));
    ASSERT_TRUE(proxy.start());
    platform::UserDefaults::standard().setString("bonusMainHost", host(proxy));

    auto form = std::make_shared<SCSearchViewController>();
    push(form);
    EXPECT_EQ(form->title(), "Search Feeds");
    EXPECT_EQ(form->searchTerm->text(), "");
    form->searchTerm->setText("a&b/c d");
    ASSERT_TRUE(form->searchTerm->pressReturn());
    auto results = top<ShoutCastViewController>();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->scAction(), "search");
    EXPECT_EQ(results->title(), "a&b/c d");
    EXPECT_EQ(navigation->rightButtonTitle(), "");
    ASSERT_TRUE(waitForLoad(*results));
    ASSERT_EQ(proxy.requests().size(), 1u);
    // The term is escaped before it is sent: & as %26, / as %2f, and space as %20.
    EXPECT_EQ(proxy.requests()[0].target, "/p.php?search=a%26b%2fc%20d");
    EXPECT_EQ(results->tableView().rowTexts(0), (std::vector<std::string>{"No stations found"}));
    // The term is saved in the defaults, which is how a form made afresh shows it again.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("searchTerm"), "a&b/c d");

    // Back at the form the text is still there, as it is on a form made afresh.
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(form->searchTerm->text(), "a&b/c d");
    navigation->popViewControllerAnimated(false);
    auto another = std::make_shared<SCSearchViewController>();
    push(another);
    EXPECT_EQ(another->searchTerm->text(), "a&b/c d");

    // A broken answer: the alert, and the message row.
    fixture::FixtureServer brokenProxy;
    // A station list cut off in the middle of an attribute.
    brokenProxy.route("/p.php", fixture::staticContent(200, {}, "<stationlist><station name=\"Half"));
    ASSERT_TRUE(brokenProxy.start());
    platform::UserDefaults::standard().setString("bonusMainHost", host(brokenProxy));
    // This time through the screen reader: the field named, its text readable, Search pressable.
    QAccessibleInterface* field =
        a11y::find(window->widget(), QAccessible::EditableText, "Station, artist or genre");
    ASSERT_TRUE(field);
    EXPECT_EQ(a11y::text(field, QAccessible::Value), "a&b/c d");
    EXPECT_TRUE(a11y::silentControls(window->widget()).empty());
    // Pressing Search counts as done once the form is no longer the top screen.
    ASSERT_TRUE(a11y::press(a11y::find(window->widget(), QAccessible::Button, "Search"),
                            [&] { return navigation->topViewController() != another; }));
    auto broken = top<ShoutCastViewController>();
    ASSERT_TRUE(waitForLoad(*broken));
    // A broken answer, unlike a load that got no answer, raises an alert besides the message row.
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts()[0]->title(), "No content found");
    EXPECT_EQ(
        broken->tableView().rowTexts(0),
        (std::vector<std::string>{"The list could not be loaded. The answer is not a station list. Retry?"}));
}

TEST_F(BonusScreenTest, TheMenusTopListPlaysAStationFromTheDemoServer) {
    auto menu = std::make_shared<RootViewController>();
    // The stack from SetUp is replaced by one rooted at the main menu, so the top list is reached
    // through its row.
    navigation = std::make_shared<NavigationController>(menu);
    window->setRootViewController(navigation);
    tapRow(menu->tableView(), "Top Bonus Feeds");
    auto topList = top<ShoutCastViewController>();
    ASSERT_TRUE(topList);
    EXPECT_EQ(topList->title(), "Top Feeds");
    EXPECT_EQ(topList->scTerm(), "top500");
    ASSERT_TRUE(waitForLoad(*topList));
    EXPECT_EQ(topList->feedlist().size(), 21u);
    EXPECT_EQ(topList->tableView().rowTexts(0).at(0), "Orbital Beats");

    tapRow(topList->tableView(), "Blue Lantern Jazz");
    auto player = top<FeedViewController>();
    ASSERT_TRUE(player);
    // A station from the bonus lists plays with the ShoutCast port.
    EXPECT_EQ(player->feed()->cport(), "ShoutCast");
    // Playing is confirmed by waiting for the info label to show Streaming LIVE.
    EXPECT_TRUE(runMainLoopUntil([&] { return player->playInfo->text() == "Streaming LIVE"; }, kWait))
        << player->playInfo->text();
    // The streamer is stopped and dropped so that the stream does not outlive the test.
    delegate->streamer->stop();
    delegate->streamer.reset();
}

TEST_F(BonusScreenTest, EveryBundledStationTunesInOnTheDemoServer) {
    // Every genre list and the top500 list have to parse to at least one station.
    std::vector<std::string> terms(std::begin(kGenres), std::end(kGenres));
    terms.push_back("top500");
    for (const std::string& term : terms) {
        auto document = BonusStations::readDeviceList(term);
        ASSERT_TRUE(document) << term;
        std::vector<std::shared_ptr<Feed>> list;
        ASSERT_TRUE(BonusStations::parseStationList(*document, list)) << term;
        ASSERT_FALSE(list.empty()) << term;
        for (const auto& station : list) {
            platform::URLResponse response;
            // Each request is synchronous, so the loop needs no main-loop wait.
            auto body = platform::URLLoader::sendSynchronousRequest(platform::URLRequest(*station->chost()),
                                                                    &response);
            ASSERT_TRUE(body) << *station->chost();
            EXPECT_EQ(response.statusCode, 200) << *station->chost();
            // The body must hold a File1= entry, the first stream of a PLS playlist, that names
            // the demo server's /demo/ URL.
            EXPECT_NE(body->find("File1=" + demoServer.url("/demo/")), std::string::npos) << *body;
        }
    }
}
