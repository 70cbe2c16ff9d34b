// The main menu, the add-feed form and the player as a screen reader meets them: a launched
// application, read only through the QAccessible tree of its window, pressed through the
// accessible actions, with a real engine playing from a fixture stream on 127.0.0.1.
#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "core/MainInterface.h"
#include "directory/AddFeedViewController.h"
#include "directory/RootViewController.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "player/FeedViewController.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"

#include "platform/ui/AccessibleTree.h"

#include <QAccessibleValueInterface>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Every main-loop wait here gives up after this many seconds, so a stuck screen fails its
// assertion instead of hanging the run.
constexpr double kWait = 30.0; // generous: a loaded 2-core machine

// Puts each fault on its own line, so comparing the result with "" passes only when the list is
// empty and otherwise prints every fault in the failure message.
std::string joined(const std::vector<std::string>& faults) {
    std::string all;
    for (const auto& f : faults)
        all += f + "\n";
    return all;
}

// Each test gets a fresh temporary folder for data and settings, a fixture server offering an ICY
// stream at /stream.mp3, and a launched application whose key window is then read.
class ScreenAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // XDG_DATA_HOME and the settings file both point into the temporary folder, so nothing one
        // test writes is seen by the next.
        setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
        platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
        platform::UserDefaults::standard().setBool("ratingDeclined", true);
        fixture::IcyStreamOptions options;
        options.audio = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/tone128.mp3");
        options.burstSeconds = 4;
        server.route("/stream.mp3", fixture::icyStream(options));
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // assume the server is up.
        ASSERT_TRUE(server.start()) << server.error();

        // Order matters here: the delegate and menu must exist for loadMainInterface before the
        // Application is built from the delegate and launched.
        delegate = std::make_shared<CorvaneAppDelegate>();
        menu = std::make_shared<RootViewController>();
        loadMainInterface(*delegate, menu);
        app = std::make_unique<Application>(delegate);
        // The handler answers true for every address and opens nothing.
        app->setOpenURLHandler([](const std::string&) { return true; });
        ASSERT_TRUE(app->launch());
        // window() dereferences Window::keyWindow() without a check, so this assertion guards
        // every later call to it.
        ASSERT_TRUE(Window::keyWindow());
    }
    // TearDown also runs after a failed SetUp, so the delegate and its streamer are null-checked.
    // Alerts are dismissed and the stream stopped before the app, menu and delegate are released,
    // and the settings are reset last.
    void TearDown() override {
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        if (delegate && delegate->streamer)
            delegate->streamer->stop();
        app.reset();
        menu.reset();
        delegate.reset();
        platform::UserDefaults::resetStandard();
    }

    NavigationController& nav() { return *delegate->navigationController; }
    QWidget* window() { return Window::keyWindow()->widget(); }
    // Runs the main loop until the navigation controller stops transitioning, and answers false if
    // that takes more than kWait seconds.
    bool settled() {
        return platform::runMainLoopUntil([&] { return !nav().isTransitioning(); }, kWait);
    }

    QTemporaryDir dir;
    fixture::FixtureServer server;
    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::shared_ptr<RootViewController> menu;
    std::unique_ptr<Application> app;
};

TEST_F(ScreenAccessibilityTest, MenuFormAndLaterScreenAreReadableAndUsable) {
    // The menu: the bar, and every row by its text.
    EXPECT_NE(a11y::find(window(), QAccessible::StaticText, "Menu"), nullptr);
    // The whole vector is compared, so an extra, missing or renamed button fails too.
    EXPECT_EQ(a11y::names(window(), QAccessible::Button), (std::vector<std::string>{"Swap", "Edit"}));
    // The table's row texts are flattened section after section, in the order the accessible list
    // items are expected to follow.
    std::vector<std::string> shownRows;
    for (int s = 0; s < menu->tableView().numberOfSections(); ++s)
        for (const auto& text : menu->tableView().rowTexts(s))
            shownRows.push_back(text);
    const auto rows = a11y::names(window(), QAccessible::ListItem);
    ASSERT_EQ(rows.size(), shownRows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rfind(shownRows[i], 0), 0u) << rows[i];
    EXPECT_EQ(joined(a11y::silentControls(window())), "");

    // The form: both fields named, their content readable, Save pressable.
    nav().pushViewController(std::make_shared<AddFeedViewController>(), false);
    // Gives null if the top controller is not the form, which the next assertion catches.
    auto form = std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController());
    ASSERT_TRUE(form);
    EXPECT_NE(a11y::find(window(), QAccessible::StaticText, AddFeedViewController::kTitle), nullptr);
    QAccessibleInterface* url = a11y::find(window(), QAccessible::EditableText, "Stream or playlist address");
    QAccessibleInterface* name = a11y::find(window(), QAccessible::EditableText, "Name");
    ASSERT_TRUE(url && name);
    // The text is set on the widgets directly, then read back through the accessible Value, so the
    // tree must follow the widgets' content.
    form->feedurl->setText(server.url("/stream.mp3"));
    form->feedtitle->setText("Alpha");
    EXPECT_EQ(a11y::text(url, QAccessible::Value), server.url("/stream.mp3"));
    EXPECT_EQ(a11y::text(name, QAccessible::Value), "Alpha");
    EXPECT_EQ(joined(a11y::silentControls(window())), "");
    // The press goes through the accessible action, and the assertion fails unless the menu is
    // back on top with its transition finished within the wait.
    ASSERT_TRUE(a11y::press(a11y::find(window(), QAccessible::Button, "Save"),
                            [&] { return nav().topViewController() == menu && !nav().isTransitioning(); }));
    // The new favourite is announced as a row.
    const auto after = a11y::names(window(), QAccessible::ListItem);
    // The favourite's name must be a whole row name, not just a prefix of one.
    EXPECT_NE(std::find(after.begin(), after.end(), "Alpha"), after.end());
}

TEST_F(ScreenAccessibilityTest, PlayerNamesEveryControlAndFollowsThePlayState) {
    auto feed = std::make_shared<Feed>();
    feed->setCdescr(std::string("Alpha"));
    feed->setChost(server.url("/stream.mp3"));
    feed->setCport(std::string("User"));
    auto player = std::make_shared<FeedViewController>();
    player->setFeed(feed);
    nav().pushViewController(player, false);
    // The push has no animation, but settled() still waits until the controller reports no
    // transition.
    ASSERT_TRUE(settled());

    QWidget* w = window();
    EXPECT_NE(a11y::find(w, QAccessible::StaticText, "Corvane"), nullptr);
    EXPECT_NE(a11y::find(w, QAccessible::Button, "Menu"), nullptr);
    EXPECT_NE(a11y::find(w, QAccessible::Button, "Add"), nullptr);
    // The play button says what a press does in each state; the state text is read too.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return a11y::find(w, QAccessible::Button, "Stop") != nullptr; }, kWait));
    EXPECT_NE(a11y::find(w, QAccessible::StaticText, FeedViewController::kLiveText), nullptr);
    EXPECT_NE(a11y::find(w, QAccessible::StaticText, "Alpha"), nullptr); // the feed's name
    EXPECT_NE(a11y::find(w, QAccessible::Button, "Song information"), nullptr);
    EXPECT_EQ(joined(a11y::silentControls(w)), "");

    // The meters and the volume are values.
    QAccessibleInterface* left = a11y::find(w, QAccessible::Indicator, "Left level");
    QAccessibleInterface* right = a11y::find(w, QAccessible::Indicator, "Right level");
    // valueInterface() is null for elements that carry no value, so it is checked before the level
    // and volume are read.
    ASSERT_TRUE(left && right && left->valueInterface() && right->valueInterface());
    // The level must rise above 0, which needs decoded audio to reach the meter; it must also stay
    // at or below 1.0.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return left->valueInterface()->currentValue().toDouble() > 0; }, kWait));
    EXPECT_LE(left->valueInterface()->currentValue().toDouble(), 1.0);
    QAccessibleInterface* volume = a11y::find(w, QAccessible::Slider, "Volume");
    ASSERT_TRUE(volume && volume->valueInterface());

    // Pressing Stop through the accessible action stops the stream; the button becomes Play.
    ASSERT_TRUE(a11y::press(a11y::find(w, QAccessible::Button, "Stop"),
                            [&] { return a11y::find(w, QAccessible::Button, "Play") != nullptr; }));
    // The state text switches to kStartText once the button reads Play.
    EXPECT_NE(a11y::find(w, QAccessible::StaticText, FeedViewController::kStartText), nullptr);
    EXPECT_EQ(joined(a11y::silentControls(w)), "");
}

} // namespace
