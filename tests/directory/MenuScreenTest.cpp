// The main menu and the add-feed form in-process: a launched application over a private
// Documents folder (real favourites database), the real navigation stack, and a real engine
// playing from the fixture server for the remote controls.
#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "core/Feed.h"
#include "core/MainInterface.h"
#include "directory/AddFeedViewController.h"
#include "directory/OutsideLinks.h"
#include "directory/RootViewController.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/RemoteCommandCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasure.h"
#include "player/FeedViewController.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"

#include <QTemporaryDir>
#include <sqlite3.h>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::media::RemoteCommandCenter;
using platform::media::RemoteControlEvent;

namespace {

constexpr double kWait = 30.0; // generous: a loaded 2-core machine

class MenuScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
        platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
        platform::UserDefaults::standard().setBool("ratingDeclined", true);
        launch();
    }
    void TearDown() override {
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        quit();
        store::setBusyTimeout(-1);
        platform::UserDefaults::resetStandard();
    }

    // Starts the application as the program does, with the menu at the root.
    void launch() {
        delegate = std::make_shared<CorvaneAppDelegate>();
        menu = std::make_shared<RootViewController>();
        menu->setRandomSource([this] { return draw; });
        loadMainInterface(*delegate, menu);
        app = std::make_unique<Application>(delegate);
        app->setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        ASSERT_TRUE(app->launch());
        ASSERT_TRUE(menu->isViewLoaded());
    }
    void quit() {
        if (delegate && delegate->streamer)
            delegate->streamer->stop();
        app.reset();
        menu.reset();
        delegate.reset();
    }
    void restart() {
        quit();
        launch();
    }

    NavigationController& nav() { return *delegate->navigationController; }
    TableView& table() { return menu->tableView(); }
    // Returns to the menu the way the back button does (the menu then appears again).
    void popToMenu() { nav().popToRootViewControllerAnimated(false); }

    // Adds a favourite through the form, as the user does.
    void addThroughForm(const std::string& url, const std::string& name) {
        nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
        auto form = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
        ASSERT_TRUE(form);
        form->feedurl->setText(url);
        form->feedtitle->setText(name);
        form->buttonSave();
        ASSERT_EQ(nav().topViewController(), menu);
    }
    std::vector<std::string> faveNames() const {
        std::vector<std::string> names;
        for (const auto& f : delegate->faves)
            names.push_back(f->cdescr().value_or("?") + "@" + std::to_string(f->pos()));
        return names;
    }
    void setNowPlaying(std::optional<std::string> host) {
        delegate->feed = std::make_shared<Feed>();
        delegate->feed->setCdescr(std::string("Now Feed"));
        delegate->feed->setChost(std::move(host));
    }

    QTemporaryDir dir;
    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::shared_ptr<RootViewController> menu;
    std::unique_ptr<Application> app;
    std::vector<std::string> opened;
    int draw = 2;
};

TEST_F(MenuScreenTest, SectionsFollowSwapMenuAndTheFeedNowPlaying) {
    // First launch: "faves" is stored and the catalogue comes first, with the promotion row.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("swapMenu"), "faves");
    EXPECT_EQ(nav().navigationBarTitle(), "Menu");
    EXPECT_EQ(nav().leftButtonTitle(), "Swap");
    EXPECT_EQ(nav().rightButtonTitle(), "Edit");
    addThroughForm("http://127.0.0.1:1/a", "Alpha");

    struct Case {
        const char* swap;
        std::optional<std::string> nowPlayingHost; // nullopt: a feed without chost
        bool hasFeed;
        std::vector<std::string> headers;
    };
    const std::vector<Case> cases = {
        {"faves", std::nullopt, false, {"CATALOG", "FAVORITES"}},
        {"menu", std::nullopt, false, {"FAVORITES", "CATALOG"}},
        {"faves", std::nullopt, true, {"CATALOG", "FAVORITES"}},
        {"faves", std::string(), true, {"CATALOG", "FAVORITES", "NOW PLAYING"}},
        {"menu", std::string("http://127.0.0.1:1/x"), true, {"FAVORITES", "CATALOG", "NOW PLAYING"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.swap) + (c.hasFeed ? " with feed" : " without feed"));
        platform::UserDefaults::standard().setString("swapMenu", c.swap);
        if (c.hasFeed)
            setNowPlaying(c.nowPlayingHost);
        else
            delegate->feed.reset();
        menu->viewWillAppear(false);
        std::vector<std::string> headers;
        for (int s = 0; s < table().numberOfSections(); ++s)
            headers.push_back(table().headerTitleForSection(s));
        EXPECT_EQ(headers, c.headers);
        const int catalog = std::string(c.swap) == "faves" ? 0 : 1;
        const auto rows = table().rowTexts(catalog);
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[0], "Browse Scanner Feeds");
        EXPECT_EQ(rows[8], "Free Bonus: Family Locator");
        EXPECT_EQ(rows[9], "Awesome App of the Week");
        EXPECT_EQ(table().rowTexts(1 - catalog), std::vector<std::string>{"Alpha"});
        if (headers.size() == 3) {
            EXPECT_EQ(table().rowTexts(2), std::vector<std::string>{"Now Feed"});
        }
    }
}

TEST_F(MenuScreenTest, SwapFlipsTheOrderAndIsStored) {
    nav().tapLeftButton();
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("swapMenu"), "menu");
    EXPECT_EQ(table().headerTitleForSection(0), "FAVORITES");
    EXPECT_TRUE(table().rowTexts(0).empty()) << "an empty favourites list has a header and no rows";
    nav().tapLeftButton();
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("swapMenu"), "faves");
    EXPECT_EQ(table().headerTitleForSection(0), "CATALOG");
}

TEST_F(MenuScreenTest, FormSavesFavouritesThatSurviveARestart) {
    addThroughForm("http://127.0.0.1:1/one.mp3", "One");
    addThroughForm("http://127.0.0.1:1/two.mp3", "");
    EXPECT_EQ(table().rowTexts(1), (std::vector<std::string>{"One", ""}));
    restart();
    ASSERT_EQ(delegate->faves.size(), 2u);
    const Fave& one = *delegate->faves[0];
    EXPECT_EQ(one.cdescr(), "One");
    EXPECT_EQ(one.chost(), "http://127.0.0.1:1/one.mp3");
    EXPECT_EQ(one.cport(), "User");
    EXPECT_EQ(one.cgenre(), "Custom Feed");
    EXPECT_EQ(one.cstatus(), "1");
    EXPECT_EQ(one.clisteners(), "1");
    EXPECT_EQ(one.cbitrate(), "32");
    EXPECT_EQ(one.cmount(), "");
    EXPECT_EQ(one.cid(), "");
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"One@1", "@2"}));
}

TEST_F(MenuScreenTest, FormReturnMovesOnThenSavesAndBackSavesNothing) {
    nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
    auto form = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(nav().navigationBarTitle(), "Add Custom Feed");
    form->feedurl->setText("http://127.0.0.1:1/typed");
    form->feedurl->becomeFirstResponder();
    // Return in the address goes on to the name and saves nothing.
    EXPECT_TRUE(form->feedurl->pressReturn());
    EXPECT_FALSE(form->feedurl->isFirstResponder());
    EXPECT_EQ(nav().topViewController(), form);
    EXPECT_TRUE(delegate->faves.empty());
    nav().tapBackButton();
    EXPECT_EQ(nav().topViewController(), menu);
    EXPECT_TRUE(delegate->faves.empty());

    // Return in the name, the form's last field, saves as Save does.
    nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
    form = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
    ASSERT_TRUE(form);
    form->feedurl->setText("http://127.0.0.1:1/typed");
    form->feedtitle->setText("Typed");
    EXPECT_TRUE(form->feedtitle->pressReturn());
    EXPECT_EQ(nav().topViewController(), menu);
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"Typed@1"}));
}

// Save without an address stores nothing (such a favourite can never play and shows as a blank
// row): an alert says why, the form stays with what was typed.
TEST_F(MenuScreenTest, SaveWithoutAnAddressIsRefusedWithTheReason) {
    addThroughForm("http://127.0.0.1:1/a", "Alpha");
    const struct {
        const char* url;
        const char* name;
    } cases[] = {{"", ""}, {"", "Named"}, {"  \t ", "Blank"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.url + "\" / \"" + c.name + "\"");
        nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
        auto form = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
        ASSERT_TRUE(form);
        form->feedurl->setText(c.url);
        form->feedtitle->setText(c.name);
        form->buttonSave();
        ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
        EXPECT_EQ(AlertView::visibleAlerts().front()->title(), "No Address");
        EXPECT_NE(AlertView::visibleAlerts().front()->message().find("address"), std::string::npos);
        AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(nav().topViewController(), form);
        EXPECT_EQ(form->feedtitle->text(), c.name);
        nav().tapBackButton();
    }
    restart();
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"Alpha@1"}));
}

// Edit, then a favourite's row: the form opens filled in, and Save changes that favourite where
// it stands (its name and address; the rest of the row as it was) instead of adding another.
TEST_F(MenuScreenTest, EditModeTapOpensTheFilledFormAndSavingChangesThatFavouriteInPlace) {
    for (const char* name : {"Alpha", "Bravo", "Charlie"})
        addThroughForm(std::string("http://127.0.0.1:1/") + name, name);
    const int32_t key = delegate->faves[1]->primaryKey();
    nav().tapRightButton();
    ASSERT_TRUE(table().isEditing());
    EXPECT_EQ(nav().rightButtonTitle(), "Done");
    ASSERT_TRUE(table().tapRowAtIndexPath({1, 1}));
    auto form = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->feedurl->text(), "http://127.0.0.1:1/Bravo");
    EXPECT_EQ(form->feedtitle->text(), "Bravo");

    // An address emptied by mistake changes nothing.
    form->feedurl->setText("");
    form->buttonSave();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(nav().topViewController(), form);

    form->feedurl->setText("http://127.0.0.1:1/b2");
    form->feedtitle->setText("Bravo Two");
    form->buttonSave();
    EXPECT_EQ(nav().topViewController(), menu);
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"Alpha@1", "Bravo Two@2", "Charlie@3"}));
    EXPECT_EQ(table().rowTexts(1), (std::vector<std::string>{"Alpha", "Bravo Two", "Charlie"}));

    restart();
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"Alpha@1", "Bravo Two@2", "Charlie@3"}));
    const Fave& edited = *delegate->faves[1];
    EXPECT_EQ(edited.primaryKey(), key);
    EXPECT_EQ(edited.chost(), "http://127.0.0.1:1/b2");
    EXPECT_EQ(edited.cport(), "User");
    EXPECT_EQ(edited.cgenre(), "Custom Feed");
    EXPECT_EQ(delegate->faves[0]->chost(), "http://127.0.0.1:1/Alpha");
    EXPECT_EQ(delegate->faves[2]->chost(), "http://127.0.0.1:1/Charlie");
}

// The favourites file held by another program while the program starts: after the wait the menu
// says so, naming the file, and shows no favourites rather than a part; nothing is saved from
// that part. Once the other program lets go, the menu shows them all again, and a new favourite
// goes after them.
TEST_F(MenuScreenTest, FavouritesHeldByAnotherProgramAtStartUpAreToldThenShownOnceLetGo) {
    for (const char* name : {"A", "B"})
        addThroughForm("http://127.0.0.1:1/x", name);
    const std::string file = sqlite3_db_filename(delegate->database, "main");
    quit();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    store::setBusyTimeout(50);
    launch();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts().front()->title(), "Favorites Not Loaded");
    EXPECT_NE(AlertView::visibleAlerts().front()->message().find(file), std::string::npos)
        << AlertView::visibleAlerts().front()->message();
    AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(table().rowTexts(1).empty());

    // Still held: the form's Save is refused and says why.
    nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
    auto form = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
    ASSERT_TRUE(form);
    form->feedurl->setText("http://127.0.0.1:1/c");
    form->feedtitle->setText("C");
    form->buttonSave();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts().front()->title(), "Favorite Not Saved");
    AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    nav().tapBackButton();
    EXPECT_TRUE(table().rowTexts(1).empty());

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
    nav().tapBackButton(); // the menu shows again
    EXPECT_EQ(table().rowTexts(1), (std::vector<std::string>{"A", "B"}));
    addThroughForm("http://127.0.0.1:1/c", "C");
    restart();
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"A@1", "B@2", "C@3"}));
}

TEST_F(MenuScreenTest, DeleteAndMoveRenumberTheFavouritesOnDisk) {
    for (const char* name : {"A", "B", "C", "D"})
        addThroughForm("http://127.0.0.1:1/x", name);
    menu->setEditing(true, false);
    // Dragging D to the top, then deleting B.
    EXPECT_EQ(table().dragRowAtIndexPath({1, 3}, {1, 0}), (IndexPath{1, 0}));
    EXPECT_TRUE(table().swipeToDeleteRowAtIndexPath({1, 2}));
    EXPECT_EQ(table().rowTexts(1), (std::vector<std::string>{"D", "A", "C"}));
    restart();
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"D@1", "A@2", "C@3"}));

    // Deleting the only favourite left leaves none.
    menu->setEditing(true, false);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(table().swipeToDeleteRowAtIndexPath({1, 0}));
    EXPECT_TRUE(table().rowTexts(1).empty());
    restart();
    EXPECT_TRUE(delegate->faves.empty());
}

// While the favourites file cannot be changed (another program holds its lock here), a delete, a
// drag, an edit and the form's Save each say so in an alert and change nothing: the rows go back, the form
// keeps what was typed, and the file still holds the old order.
TEST_F(MenuScreenTest, ChangesTheFileRefusesAreToldAndUndone) {
    for (const char* name : {"A", "B", "C"})
        addThroughForm("http://127.0.0.1:1/x", name);
    store::setBusyTimeout(50); // the wait for the other program is not what is tested here
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(sqlite3_db_filename(delegate->database, "main"), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto titles = [] {
        std::vector<std::string> t;
        for (auto& alert : AlertView::visibleAlerts()) {
            t.push_back(alert->title());
            alert->dismissWithClickedButtonIndex(0, false);
        }
        return t;
    };

    menu->setEditing(true, false);
    EXPECT_TRUE(table().swipeToDeleteRowAtIndexPath({1, 1}));
    EXPECT_EQ(titles(), std::vector<std::string>{"Favorite Not Deleted"});
    EXPECT_EQ(table().rowTexts(1), (std::vector<std::string>{"A", "B", "C"}));
    table().dragRowAtIndexPath({1, 2}, {1, 0});
    EXPECT_EQ(titles(), std::vector<std::string>{"Favorites Not Reordered"});
    EXPECT_EQ(table().rowTexts(1), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"A@1", "B@2", "C@3"}));
    // Editing a favourite: refused, the favourite as it was.
    ASSERT_TRUE(table().tapRowAtIndexPath({1, 0}));
    auto edit = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
    ASSERT_TRUE(edit);
    edit->feedtitle->setText("A changed");
    edit->buttonSave();
    EXPECT_EQ(titles(), std::vector<std::string>{"Favorite Not Saved"});
    EXPECT_EQ(nav().topViewController(), edit);
    nav().tapBackButton();
    EXPECT_EQ(table().rowTexts(1), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(delegate->faves[0]->chost(), "http://127.0.0.1:1/x");
    menu->setEditing(false, false);

    nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
    auto form = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
    ASSERT_TRUE(form);
    form->feedurl->setText("http://127.0.0.1:1/d");
    form->feedtitle->setText("D");
    form->buttonSave();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_NE(AlertView::visibleAlerts().front()->message().find("try again"), std::string::npos);
    EXPECT_EQ(titles(), std::vector<std::string>{"Favorite Not Saved"});
    EXPECT_EQ(nav().topViewController(), form);
    EXPECT_EQ(form->feedtitle->text(), "D");

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    form->buttonSave(); // the lock is gone: the same Save goes through
    EXPECT_EQ(nav().topViewController(), menu);
    restart();
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"A@1", "B@2", "C@3", "D@4"}));
}

TEST_F(MenuScreenTest, DraggingOutOfTheFavouritesIsClampedToTheirEnds) {
    for (const char* name : {"A", "B", "C"})
        addThroughForm("http://127.0.0.1:1/x", name);
    setNowPlaying(std::string("http://127.0.0.1:1/now"));
    menu->viewWillAppear(false);
    menu->setEditing(true, false);
    // Catalogue above (swapMenu "faves"): onto the catalogue lands at the first row, onto
    // NOW PLAYING at the last.
    EXPECT_EQ(table().dragRowAtIndexPath({1, 2}, {0, 4}), (IndexPath{1, 0}));
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"C@1", "A@2", "B@3"}));
    EXPECT_EQ(table().dragRowAtIndexPath({1, 0}, {2, 0}), (IndexPath{1, 2}));
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"A@1", "B@2", "C@3"}));
    // Catalogue below (swapMenu "menu"): onto it lands at the last row.
    nav().tapLeftButton();
    EXPECT_EQ(table().dragRowAtIndexPath({0, 0}, {1, 3}), (IndexPath{0, 2}));
    EXPECT_EQ(faveNames(), (std::vector<std::string>{"B@1", "C@2", "A@3"}));
    // Catalogue rows and NOW PLAYING can be neither moved nor deleted.
    EXPECT_FALSE(table().dragRowAtIndexPath({1, 0}, {1, 2}));
    EXPECT_FALSE(table().swipeToDeleteRowAtIndexPath({2, 0}));
}

TEST_F(MenuScreenTest, RowHeightsFollowTheMeasuredText) {
    const std::string longName(30, 'x');
    addThroughForm("http://127.0.0.1:1/x", longName + " " + longName + " " + longName);
    addThroughForm("http://127.0.0.1:1/x", "");
    // The label's own width, less than the table's by the insets and the accessory.
    const double width = table().cellForRowAtIndexPath({1, 0})->textLabel().frame().width;
    ASSERT_GT(width, 0);
    EXPECT_LE(width, table().bounds().width - 50);
    const double oneLine = heightOfText("Menu", 17, false, width);
    const double tall = table().rectForRowAtIndexPath({1, 0}).height;
    EXPECT_EQ(tall, heightOfText(delegate->faves[0]->cdescr().value(), 17, false, width) + 20);
    EXPECT_GT(tall, 2 * oneLine + 20) << "the long name wraps";
    EXPECT_EQ(table().rectForRowAtIndexPath({1, 1}).height, 20);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 0}).height, oneLine + 20);
}

TEST_F(MenuScreenTest, CatalogueRowsOpenTheirScreensAndPages) {
    platform::UserDefaults::standard().setString("cityOrCounty", "city");
    struct Case {
        int row;
        const char* expectTitle; // the pushed screen's bar title; nullptr: nothing pushed
    };
    for (const Case& c :
         {Case{2, "Scanning..."}, Case{3, "Add Custom Feed"}, Case{4, "Web Browser"}, Case{5, "Genres"},
          Case{6, "Top Feeds"}, Case{7, "Search Feeds"}, Case{8, nullptr}, Case{9, nullptr}}) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(table().tapRowAtIndexPath({0, c.row}));
        if (c.expectTitle) {
            ASSERT_NE(nav().topViewController(), menu);
            EXPECT_EQ(nav().navigationBarTitle(), c.expectTitle);
            popToMenu();
        } else {
            EXPECT_EQ(nav().topViewController(), menu);
        }
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], OutsideLinks::kDefaultPartnerPage);
    EXPECT_NE(opened[0].find("udid=1"), std::string::npos);
    EXPECT_EQ(opened[1], menu->menuURL);

    // Without a browser on the desktop each outside row says so.
    for (const auto& alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    app->setOpenURLHandler([](const std::string&) { return false; });
    for (int row : {8, 9}) {
        ASSERT_TRUE(table().tapRowAtIndexPath({0, row}));
        ASSERT_EQ(AlertView::visibleAlerts().size(), 1u) << row;
        EXPECT_EQ(AlertView::visibleAlerts()[0]->title(), "Cannot Open Link") << row;
        AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
    }

    // The promotions: three draws, the store links carrying the affiliate token.
    for (int d : {0, 1, 2}) {
        draw = d;
        menu->viewWillAppear(false);
        EXPECT_EQ(table().rowTexts(0).size(), 10u);
        EXPECT_EQ(menu->menuURL.find("at=Kp3vXe") != std::string::npos, d != 2) << menu->menuURL;
    }
    // Browsing writes the state screen's mode first.
    platform::UserDefaults::standard().setString("directoryHost", "127.0.0.1:1");
    ASSERT_TRUE(table().tapRowAtIndexPath({0, 0}));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("cityOrCounty"), "county");
}

TEST_F(MenuScreenTest, FavouriteAndNowPlayingRowsOpenAPlayerOnACopy) {
    addThroughForm("http://127.0.0.1:1/x", "Alpha");
    setNowPlaying(std::string("http://127.0.0.1:1/now"));
    menu->viewWillAppear(false);
    for (IndexPath ip : {IndexPath{1, 0}, IndexPath{2, 0}}) {
        const auto nowPlaying = delegate->feed;
        ASSERT_TRUE(table().tapRowAtIndexPath(ip));
        auto player = std::dynamic_pointer_cast<FeedViewController>(nav().topViewController());
        ASSERT_TRUE(player);
        ASSERT_TRUE(player->feed());
        EXPECT_NE(player->feed(), nowPlaying);
        // (The player that opened the favourite made it the feed now playing.)
        EXPECT_EQ(player->feed()->cdescr(),
                  ip.section == 1 ? std::optional<std::string>("Alpha") : nowPlaying->cdescr());
        EXPECT_EQ(player->feed()->chost(),
                  ip.section == 1 ? std::optional<std::string>("http://127.0.0.1:1/x") : nowPlaying->chost());
        if (delegate->streamer)
            delegate->streamer->stop();
        popToMenu();
    }
}

// A stream that sends its first seconds at once, so the engine starts playing quickly.
fixture::Handler burstStream() {
    fixture::IcyStreamOptions options;
    options.audio = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/tone128.mp3");
    options.burstSeconds = 4;
    return fixture::icyStream(options);
}

TEST_F(MenuScreenTest, RemoteEventsReachTheEngineFromTheMenuAndNothingWithoutOne) {
    auto& commands = RemoteCommandCenter::shared();
    // No engine: appearing registers nothing and an event does nothing.
    nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
    popToMenu();
    EXPECT_FALSE(menu->isFirstResponder());
    RemoteControlForwarding::forwardSubtype(101);

    fixture::FixtureServer server;
    server.route("/stream.mp3", burstStream());
    ASSERT_TRUE(server.start()) << server.error();
    delegate->streamer = StreamEngine::initWithURL(server.url("/stream.mp3"));
    auto engine = delegate->streamer;
    engine->start();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return engine->isPlaying(); }, kWait));

    // Returning to the menu while an engine exists makes it the first responder.
    nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
    EXPECT_FALSE(menu->isFirstResponder());
    popToMenu();
    ASSERT_TRUE(menu->isFirstResponder());
    EXPECT_TRUE(app->isReceivingRemoteControlEvents());

    struct Step {
        RemoteControlEvent event;
        std::function<bool()> reached;
    };
    const std::vector<Step> steps = {
        {RemoteControlEvent::togglePlayPause, [&] { return engine->isPaused(); }},
        {RemoteControlEvent::pause, [&] { return engine->isPlaying(); }},
        {RemoteControlEvent::pause, [&] { return engine->isPaused(); }},
        {RemoteControlEvent::play, [&] { return engine->isPlaying(); }},
        {RemoteControlEvent::stop, [&] { return engine->isIdle(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(platform::media::remoteControlEventName(step.event));
        commands.post(step.event);
        EXPECT_TRUE(platform::runMainLoopUntil(step.reached, kWait));
    }
    // Next track, seeking and the like are ignored.
    RemoteControlForwarding::forwardSubtype(104);
    RemoteControlForwarding::forwardSubtype(99);
    EXPECT_TRUE(engine->isIdle());
}

} // namespace
