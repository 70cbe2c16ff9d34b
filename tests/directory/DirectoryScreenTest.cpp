// The scanner directory's screens in-process: real screens on a real navigation stack in a shown
// window, loading from a stand-in directory service on 127.0.0.1, and, end to end, the demo
// directory with the real engine playing a county's feed.
#include "DirectoryServiceFixture.h"

#include "DemoRoutes.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "directory/Country.h"
#include "directory/CountryViewController.h"
#include "directory/County.h"
#include "directory/CountyViewController.h"
#include "directory/DataController.h"
#include "directory/DirectoryRows.h"
#include "directory/RootViewController.h"
#include "directory/State.h"
#include "directory/StateViewController.h"
#include "directory/Top50ViewController.h"
#include "directory/WorldViewController.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"
#include "player/FeedViewController.h"
#include "support/screens/ScreenStackTest.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::runMainLoopUntil;

namespace {

constexpr double kWait = 30.0; // generous: a loaded 2-core machine

std::string feedsAnswer(const std::vector<std::string>& elements) {
    std::string body = "<?xml version=\"1.0\"?><response><feeds>";
    for (const auto& e : elements)
        body += e;
    return body + "</feeds></response>";
}

class DirectoryScreenTest : public ScreenStackTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.started());
        showScreens("Menu root");
        platform::UserDefaults::standard().removeObject(DirectoryRows::kModeKey);
    }

    void TearDown() override {
        closeScreens();
        waitForTimersToStop(kWait);
        platform::UserDefaults::standard().removeObject(DirectoryRows::kModeKey);
    }

    // Pushes a screen (loading it, and its list) and waits for the slide to end.
    template <class Screen> std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        navigation->pushViewController(screen, true);
        settle();
        return screen;
    }
    void settle() {
        EXPECT_TRUE(runMainLoopUntil([&] { return !navigation->isTransitioning(); }, kWait));
    }
    // Taps the row showing `text` in the top screen's table and waits for what it opens.
    void tapRow(TableView& table, const std::string& text) {
        const auto texts = table.rowTexts(0);
        auto it = std::find(texts.begin(), texts.end(), text);
        ASSERT_NE(it, texts.end()) << text;
        ASSERT_TRUE(table.tapRowAtIndexPath({0, int(it - texts.begin())}));
        settle();
    }
    static std::vector<std::string> alertMessages() {
        std::vector<std::string> messages;
        for (auto& alert : AlertView::visibleAlerts())
            messages.push_back(alert->title() + " / " + alert->message() + " / " +
                               alert->buttonTitleAtIndex(0));
        return messages;
    }
    static std::string shown(const DirectoryAlert& a) {
        return a.title + " / " + a.message + " / " + a.button;
    }

    DirectoryServiceFixture service;
};

TEST_F(DirectoryScreenTest, WorldListsCountriesAndHandsTheTappedRecordToTheCountryScreen) {
    service.answer("countries", R"(<response><countries><country name="United States" id="1" code="US"/>
        <country name="Canada" id="2" code="CA"/></countries></response>)");
    service.answer("states", R"(<response><states><state name="Ohio" id="36"/><state name="Iowa" id="16"/>
        </states></response>)");
    auto world = push(std::make_shared<WorldViewController>());
    EXPECT_EQ(world->title(), "World");
    EXPECT_EQ(world->tableView().headerTitleForSection(0), "Pick a Country");
    EXPECT_EQ(world->tableView().rowTexts(0), (std::vector<std::string>{"United States", "Canada"}));
    EXPECT_TRUE(alertMessages().empty());

    // Opening the same country twice refills the world list's own record, without duplicates.
    for (int pass = 0; pass < 2; ++pass) {
        tapRow(world->tableView(), "Canada");
        auto country = top<CountryViewController>();
        ASSERT_TRUE(country);
        EXPECT_EQ(country->country(), world->dataController()->objectInListAtIndex(1));
        EXPECT_EQ(country->title(), "Canada");
        EXPECT_EQ(navigation->rightButtonTitle(), "Menu");
        EXPECT_EQ(country->tableView().headerTitleForSection(0), "Pick a State");
        EXPECT_EQ(country->tableView().rowTexts(0), (std::vector<std::string>{"Ohio", "Iowa"}));
        EXPECT_EQ(world->dataController()->objectInListAtIndex(1)->statelist().size(), 2u);
        navigation->tapBackButton();
        settle();
    }
    EXPECT_EQ(service.server().requests().back().target, "/audio/?a=states&coid=2&type=xml&key=29384756");
}

TEST_F(DirectoryScreenTest, LoadFailuresShowWhatWasReadAndTheOwnersAlertOnce) {
    // The world screen takes the long wording, the country screen the short one.
    service.answer("countries", R"(<countries><country name="A" id="1"/><country name="B" id="2"/><country)");
    auto world = push(std::make_shared<WorldViewController>());
    EXPECT_EQ(world->tableView().rowTexts(0), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{shown(DirectoryAlert::longWording())});
    EXPECT_EQ(
        shown(DirectoryAlert::longWording()),
        "No content found / Server is overloaded or temporarily offline. Please try again later and make "
        "sure you are connected to the internet. / OK");
    AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);

    service.answer("states",
                   R"(<states><state name="Ohio" id="36"/><state name="Iowa" id="16"/><state name=)");
    tapRow(world->tableView(), "A");
    auto country = top<CountryViewController>();
    ASSERT_TRUE(country);
    EXPECT_EQ(country->tableView().rowTexts(0), (std::vector<std::string>{"Ohio", "Iowa"}));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{shown(DirectoryAlert::shortWording())});
    AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);

    // A list whose answer does not arrive is empty under its header, and an alert says why: no
    // service, one that takes the connection and says nothing, one that trickles its head, one
    // that starts an answer and then stalls (each given up at the time-out).
    fixture::FixtureServer liar;
    liar.routePrefix("/silent/", [](const fixture::Request&, fixture::Connection& c) { c.stall(); });
    liar.routePrefix("/trickle/", [](const fixture::Request&, fixture::Connection& c) {
        if (!c.write("HTTP/1.1 200 OK\r\nX-Slow: "))
            return;
        while (c.write("a") && c.sleepFor(0.1)) {
        }
    });
    liar.routePrefix("/stall/", fixture::rawResponse({"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                                                      "<feeds><feed descr=\"Half\" id=\"1\"/>"},
                                                     fixture::RawEnding::Stall));
    ASSERT_TRUE(liar.start());
    const std::string closed = "127.0.0.1:" + std::to_string(service.server().port());
    service.server().stop();
    struct Case {
        std::string host;
        std::string reason;
    };
    const std::string at = "127.0.0.1:" + std::to_string(liar.port());
    const Case cases[] = {
        {closed, "Could not connect to the server."},
        {at + "/silent", "The server did not answer."},
        {at + "/trickle", "The server did not answer."},
        {at + "/stall", "The server did not answer."},
    };
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("directoryTimeout", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        defaults.setString("directoryHost", c.host);
        auto empty = push(std::make_shared<Top50ViewController>());
        EXPECT_EQ(empty->tableView().numberOfRowsInSection(0), 0);
        EXPECT_EQ(empty->tableView().headerTitleForSection(0), "Pick a Source");
        EXPECT_EQ(alertMessages(),
                  std::vector<std::string>{"No content found / The list could not be loaded. " + c.reason +
                                           " Please try again later. / OK"});
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        navigation->tapBackButton();
        settle();
    }
    defaults.removeObject("directoryTimeout");
}

// A directory that takes the connection and then says nothing need not be waited out: Escape
// gives the wait up at once (the load's own limit is far beyond the test's), the screen says why
// as it does at the time-out, and the key does nothing else.
TEST_F(DirectoryScreenTest, EscapeGivesUpTheWaitForASilentDirectory) {
    platform::ui::Application app(std::make_shared<CorvaneAppDelegate>());
    fixture::FixtureServer silent;
    silent.routePrefix("/", [](const fixture::Request&, fixture::Connection& c) { c.stall(); });
    ASSERT_TRUE(silent.start());
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("directoryHost", "127.0.0.1:" + std::to_string(silent.port()));
    defaults.setString("directoryTimeout", "3600");
    bool pressed = false;
    auto timer = platform::Timer::scheduledTimer(0.05, true, [&] {
        if (!pressed && !silent.requests().empty()) { // the wait is under way
            pressed = true;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(window->widget(), &escape);
        }
    });
    auto screen = push(std::make_shared<Top50ViewController>());
    timer->invalidate();
    defaults.removeObject("directoryTimeout");
    defaults.removeObject("directoryHost");
    EXPECT_TRUE(pressed);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->tableView().numberOfRowsInSection(0), 0);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"No content found / The list could not be loaded. The "
                                                        "server did not answer. Please try again later. / OK"});

    // OK: the screen has nothing to press, so the keyboard goes to the way back, where it shows.
    for (auto& alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    auto* focused = qobject_cast<QPushButton*>(window->widget()->focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->accessibleName().toStdString(), "Menu root"); // the screen below's title
}

TEST_F(DirectoryScreenTest, StateModeFollowsTheSettingAndTheSwitchReplacesTheScreen) {
    service.answer("counties", R"(<counties><county name="Franklin" id="900"/><county name="Knox" id="901"/>
        </counties>)");
    service.answer("feeds", feedsAnswer({R"(<feed descr="Columbus Fire" id="10" status="1"/>)"}));
    service.answer("states", R"(<states><state name="Ohio" id="36" code="OH"/></states>)");
    auto country = std::make_shared<Country>();
    country->setCname("United States");
    auto countryScreen = std::make_shared<CountryViewController>();
    countryScreen->setCountry(country);
    push(countryScreen);
    ASSERT_EQ(country->statelist().size(), 1u);
    auto ohio = country->statelist()[0];

    // Never set: the top feeds.
    tapRow(countryScreen->tableView(), "Ohio");
    auto state = top<StateViewController>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->tableView().headerTitleForSection(0), "Pick a Source");
    EXPECT_EQ(navigation->rightButtonTitle(), "Counties");
    EXPECT_EQ(state->state(), ohio);
    EXPECT_EQ(state->tableView().rowTexts(0), std::vector<std::string>{"Columbus Fire"});
    EXPECT_EQ(service.server().requests().back().target,
              "/audio/?a=feeds&top=500&stid=36&type=xml&key=29384756");

    struct Step {
        const char* button;  // shown before the tap
        const char* written; // the setting after it
        const char* header;  // of the new screen
        std::vector<std::string> rows;
    };
    const Step steps[] = {
        {"Counties", "county", "Pick a County", {"Franklin", "Knox"}},
        {"Top Cities", "city", "Pick a Source", {"Columbus Fire"}},
        {"Counties", "county", "Pick a County", {"Franklin", "Knox"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.written);
        auto before = top<StateViewController>();
        EXPECT_EQ(navigation->rightButtonTitle(), step.button);
        navigation->tapRightButton();
        settle();
        auto after = top<StateViewController>();
        ASSERT_TRUE(after);
        EXPECT_NE(after, before);
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey("cityOrCounty"), step.written);
        EXPECT_EQ(after->state()->cid(), "36");
        EXPECT_EQ(after->state()->ccode(), "OH");
        EXPECT_EQ(after->title(), "Ohio");
        EXPECT_EQ(after->tableView().headerTitleForSection(0), step.header);
        EXPECT_EQ(after->tableView().rowTexts(0), step.rows);
        // The stack is still root, country, state; back leads to the country.
        ASSERT_EQ(navigation->viewControllers().size(), 3u);
        EXPECT_EQ(navigation->viewControllers()[1], countryScreen);
        EXPECT_EQ(navigation->backButtonTitle(), "United States");
    }
    // The switches work on fresh records; the country's own one keeps its first load.
    EXPECT_TRUE(ohio->countylist().empty());
    ASSERT_TRUE(ohio->feedlist());
    EXPECT_EQ(ohio->feedlist()->size(), 1u);

    // An empty list shows only its header, and the button still switches.
    service.answer("feeds", feedsAnswer({}));
    navigation->tapRightButton();
    settle();
    EXPECT_EQ(top<StateViewController>()->tableView().numberOfRowsInSection(0), 0);
    EXPECT_EQ(navigation->rightButtonTitle(), "Counties");
    navigation->tapRightButton();
    settle();
    EXPECT_EQ(top<StateViewController>()->tableView().numberOfRowsInSection(0), 2);

    navigation->tapBackButton();
    settle();
    EXPECT_EQ(navigation->topViewController(), countryScreen);
}

TEST_F(DirectoryScreenTest, RowsSizeToTheirTextAndShowTheFeedStatus) {
    const std::string longName = "Lake County Sheriff, Fire Protection Districts, Emergency Medical Services "
                                 "and Public Works Dispatch, Northern Zone";
    service.answer("county", feedsAnswer({R"(<feed descr="On" id="1" status="1"/>)",
                                          R"(<feed descr="Off" id="2" status="0"/>)", R"(<feed id="3"/>)",
                                          "<feed descr=\"" + longName + "\" id=\"4\" status=\"1\"/>"}));
    service.answer("counties",
                   "<counties><county name=\"" + longName + "\" id=\"1\"/><county id=\"2\"/></counties>");
    platform::UserDefaults::standard().setString("cityOrCounty", "county");

    auto state = std::make_shared<State>();
    auto stateScreen = std::make_shared<StateViewController>();
    stateScreen->setState(state);
    push(stateScreen);
    auto county = std::make_shared<County>();
    county->setCname("Lake");
    auto countyScreen = std::make_shared<CountyViewController>();
    countyScreen->setCounty(county);
    push(countyScreen);

    const double width = countyScreen->view()->bounds().width;
    ASSERT_GT(width, 100);
    const double oneLine = heightOfText("Lake", 17, false, 1000);
    struct Row {
        TableView* table;
        int row;
        std::optional<std::string> text;
        double margin;
        const char* image;
    };
    const Row rows[] = {
        {&countyScreen->tableView(), 0, "On", 80, "on.png"},
        {&countyScreen->tableView(), 1, "Off", 80, "off.png"},
        {&countyScreen->tableView(), 2, std::nullopt, 80, "off.png"},
        {&countyScreen->tableView(), 3, longName, 80, "on.png"},
        {&stateScreen->tableView(), 0, longName, 50, ""},
        {&stateScreen->tableView(), 1, std::nullopt, 50, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.value_or("(unset)") + " margin " + std::to_string(r.margin));
        const double height = r.table->rectForRowAtIndexPath({0, r.row}).height;
        auto cell = r.table->cellForRowAtIndexPath({0, r.row});
        ASSERT_TRUE(cell);
        // Measured within the width the row's label really has, so the text fits its row.
        const double labelWidth = cell->textLabel().frame().width;
        EXPECT_LE(labelWidth, width - r.margin);
        if (r.text)
            EXPECT_DOUBLE_EQ(height, heightOfText(*r.text, 17, false, labelWidth) + 20);
        else
            EXPECT_DOUBLE_EQ(height, 20);
        EXPECT_EQ(cell->imageView().imageName(), r.image);
        EXPECT_EQ(cell->reuseIdentifier(), "CellIdentifier");
        EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    }
    // The long name wraps, and more tightly beside the status image than without it.
    EXPECT_GE(heightOfText(longName, 17, false, width - 50), 2 * oneLine);
    EXPECT_GE(countyScreen->tableView().rectForRowAtIndexPath({0, 3}).height,
              stateScreen->tableView().rectForRowAtIndexPath({0, 0}).height);

    // "Menu" returns to the root in one animated step.
    EXPECT_EQ(navigation->rightButtonTitle(), "Menu");
    navigation->tapRightButton();
    EXPECT_TRUE(navigation->isTransitioning());
    settle();
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(DirectoryScreenTest, TopHundredNumbersEveryRowAndHandsOverTheListsOwnRecord) {
    std::vector<std::string> feeds;
    for (int i = 1; i <= 120; ++i)
        feeds.push_back("<feed descr=\"Feed " + std::to_string(i) + "\" id=\"" + std::to_string(i) +
                        "\" status=\"" + (i % 2 ? "1" : "0") + "\"/>");
    service.answer("feeds", feedsAnswer(feeds));
    auto top100 = push(std::make_shared<Top50ViewController>());
    EXPECT_EQ(top100->title(), "Top 100");
    EXPECT_EQ(navigation->rightButtonTitle(), "");
    EXPECT_EQ(service.server().requests().back().target, "/audio/?a=feeds&top=100&type=xml&key=29384756");
    const auto texts = top100->tableView().rowTexts(0);
    ASSERT_EQ(texts.size(), 120u);
    EXPECT_EQ(texts[0], "1: Feed 1");
    EXPECT_EQ(texts[99], "100: Feed 100");
    EXPECT_EQ(texts[119], "120: Feed 120");
    // Row 100 is out of view; row 2 is a row of the same kind (offline).
    auto second = top100->tableView().cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(top100->tableView().rectForRowAtIndexPath({0, 99}).height,
                     heightOfText("100: Feed 100", 17, false, second->textLabel().frame().width) + 20);
    EXPECT_EQ(top100->tableView().cellForRowAtIndexPath({0, 1})->imageView().imageName(), "off.png");

    // The player gets the record itself, so what it fills in stays in the list. (Its detail
    // request meets the stand-in's 404 page; only the hand-over matters here.)
    ASSERT_TRUE(top100->tableView().tapRowAtIndexPath({0, 2}));
    settle();
    auto player = top<FeedViewController>();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->feed(), top100->feedlist()[2]);
    for (auto& alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

// The road of one request: the demo directory and its streams in-process, from the menu's
// "Browse Scanner Feeds" to a county's feed playing live.
TEST_F(DirectoryScreenTest, BrowsesFromTheMenuToACountysFeedPlayingLive) {
    fixture::FixtureServer demoServer;
    std::string error;
    ASSERT_TRUE(demo::addRoutes(demoServer, CORVANE_TEST_AUDIO_DIR, error)) << error;
    ASSERT_TRUE(demoServer.start()) << demoServer.error();
    platform::UserDefaults::standard().setString("directoryHost",
                                                 "127.0.0.1:" + std::to_string(demoServer.port()));

    // The menu at the bottom of the stack; its row sets the state screens to counties.
    platform::UserDefaults::standard().setString("cityOrCounty", "city");
    auto menu = std::make_shared<RootViewController>();
    navigation = std::make_shared<NavigationController>(menu);
    window->setRootViewController(navigation);
    tapRow(menu->tableView(), "Browse Scanner Feeds");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("cityOrCounty"), "county");

    tapRow(top<WorldViewController>()->tableView(), "United States");
    tapRow(top<CountryViewController>()->tableView(), "Illinois");
    auto state = top<StateViewController>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->tableView().headerTitleForSection(0), "Pick a County");
    tapRow(state->tableView(), "Cook");
    auto county = top<CountyViewController>();
    ASSERT_TRUE(county);
    ASSERT_EQ(county->county(), state->state()->countylist()[0]);
    tapRow(county->tableView(), "Chicago Police Zone 10");
    auto player = top<FeedViewController>();
    ASSERT_TRUE(player);
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_TRUE(runMainLoopUntil([&] { return player->playInfo->text() == "Streaming LIVE"; }, kWait))
        << player->playInfo->text();

    // The player completed the county list's own record from the feed detail.
    const Feed& feed = *county->county()->feedlist()[0];
    EXPECT_EQ(player->feed().get(), &feed);
    EXPECT_EQ(feed.chost(), "127.0.0.1");
    EXPECT_EQ(feed.cport(), std::to_string(demoServer.port()));
    EXPECT_EQ(feed.cmount(), "/demo/scanner/1001");
    EXPECT_EQ(feed.clat(), "41.84");

    // Another feed of the county has a mount of its own: the player starts it instead of taking
    // it for the feed that plays.
    auto first = delegate->streamer;
    navigation->popViewControllerAnimated(false);
    settle();
    tapRow(county->tableView(), "Chicago Fire Department");
    auto second = top<FeedViewController>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->feed()->cmount(), "/demo/scanner/1002");
    ASSERT_TRUE(delegate->streamer);
    EXPECT_NE(delegate->streamer, first);
    EXPECT_TRUE(runMainLoopUntil([&] { return second->playInfo->text() == "Streaming LIVE"; }, kWait))
        << second->playInfo->text();

    delegate->streamer->stop();
    delegate->streamer.reset();
}

TEST_F(DirectoryScreenTest, DemoDirectoryRefusesAWrongKeyAndTheScreenSaysSo) {
    fixture::FixtureServer demoServer;
    std::string error;
    ASSERT_TRUE(demo::addRoutes(demoServer, CORVANE_TEST_AUDIO_DIR, error)) << error;
    ASSERT_TRUE(demoServer.start()) << demoServer.error();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("directoryHost", "127.0.0.1:" + std::to_string(demoServer.port()));
    defaults.setString("directoryApiKey", "not-the-key");
    auto top100 = push(std::make_shared<Top50ViewController>());
    defaults.removeObject("directoryApiKey");
    EXPECT_EQ(top100->tableView().numberOfRowsInSection(0), 0);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{shown(DirectoryAlert::longWording())});
}

} // namespace
