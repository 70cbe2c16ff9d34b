// The player's panels, tools and tool-page commands in-process: a real screen, a real engine
// playing into the null sink from the fixture server, and the tool pages in QtWebEngine.
#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "engine/StreamEngine.h"
#include "platform/audio/SoundFilePlayer.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/MirrorLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/webview/WebView.h"
#include "player/ChatReferenceLogic.h"
#include "player/PlayerActionsLogic.h"
#include "player/FeedViewController.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"
#include "support/web/PageEval.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QTest>
#include <QWebEngineView>
#include <QFontMetricsF>
#include <QWidget>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::runMainLoopUntil;

namespace {

constexpr double kWait = 30.0;

const char* const kAdPage = R"(<!DOCTYPE html><html><body>
<div id="a" class="ad">a</div><div id="b" class="top ad wide">b</div><div id="c" class="adbox">c</div>
<div id="d" class="header">d</div><div id="e" class="bad">e</div>
<script>window.addEventListener('load', function () { location.href = 'hidead://x'; });</script>
</body></html>)";

// A tool page as a chat page might be: a button whose handler sends the page to "sleep://", and
// a link to a feed id with a leading zero.
const char* const kTapPage = R"(<!DOCTYPE html><html><body style="margin:0">
<button id="sleeper" onclick="location.href = 'sleep://'" style="position:absolute;left:0;top:0;width:100px;height:30px">sleep</button>
<a id="feed" href="rr://0123" style="position:absolute;left:120px;top:0;width:100px;height:30px">feed</a>
<a id="sleepLink" href="sleep://" style="position:absolute;left:0;top:40px;width:100px;height:30px">sleep link</a>
<a id="steam" href="steam://run/1" style="position:absolute;left:120px;top:40px;width:100px;height:30px">steam</a>
</body></html>)";

class ToolsScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new fixture::FixtureServer;
        fixture::IcyStreamOptions options;
        options.audio = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/tone128.mp3");
        options.burstSeconds = 4;
        server->route("/stream.mp3", fixture::icyStream(options));
        server->route("/ads.html", fixture::staticContent(200, {{"Content-Type", "text/html"}}, kAdPage));
        server->route("/taps.html", fixture::staticContent(200, {{"Content-Type", "text/html"}}, kTapPage));
        server->route("/rr.html", fixture::staticContent(200, {{"Content-Type", "text/html"}},
                                                         "<html><body><script>window.addEventListener('load', "
                                                         "function () { location.href = 'rr://777'; });"
                                                         "</script></body></html>"));
        server->routePrefix("/tiles/", [](const fixture::Request& r, fixture::Connection& c) {
            static const std::string png = [] {
                QImage tile(256, 256, QImage::Format_RGB32);
                tile.fill(QColor(230, 230, 220));
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                tile.save(&buffer, "PNG");
                return bytes.toStdString();
            }();
            fixture::staticContent(200, {{"Content-Type", "image/png"}}, png)(r, c);
        });
        server->route("/page.html", fixture::staticContent(200, {{"Content-Type", "text/html"}},
                                                           "<html><body>page</body></html>"));
        ASSERT_TRUE(server->start()) << server->error();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        delegate = std::make_shared<CorvaneAppDelegate>();
        delegate->uiIsVisible = true;
        app = std::make_unique<Application>(delegate);
        app->setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        if (delegate->streamer)
            delegate->streamer->stop();
        delegate->streamer.reset();
        window.reset();
        navigation.reset();
        screen.reset();
        app.reset();
        delegate.reset();
        runMainLoopUntil([] { return platform::Timer::activeCount() == 0; }, kWait);
    }

    std::shared_ptr<Feed> streamFeed() {
        auto feed = std::make_shared<Feed>();
        feed->setCdescr(std::string("Tone"));
        feed->setChost(server->url("/stream.mp3"));
        feed->setCport(std::string("User"));
        return feed;
    }

    // A player on a navigation stack, shown (its stream starts when play is true).
    void openPlayer(bool play) {
        screen = std::make_shared<FeedViewController>();
        screen->setFeed(play ? streamFeed() : std::make_shared<Feed>());
        auto root = std::make_shared<ViewController>();
        navigation = std::make_shared<NavigationController>(root);
        navigation->view();
        navigation->viewWillAppear(false);
        navigation->viewDidAppear(false);
        navigation->pushViewController(screen, false);
    }

    void choose(int panel) {
        screen->segmentedControl->selectSegment(panel);
    }

    // Until the view shows the page and its load has ended: the address changes when a load
    // starts, so it alone would let a test go on while that load, and the page's own "on load"
    // command, are still to come.
    bool waitForPage(const std::string& part) {
        const bool shown = runMainLoopUntil(
            [&] {
                return screen->webView && !screen->webView->isLoading() &&
                       screen->webView->currentURL().find(part) != std::string::npos;
            },
            testsupport::kPageWait);
        if (!shown)
            ADD_FAILURE() << "the load of " << part << " stalled for " << testsupport::kPageWait << " s";
        return shown;
    }

    std::string evaluate(const std::string& script) { return testsupport::evaluate(*screen->webView, script); }

    // Clicks the middle of the element (or the page's top-left corner) as the desktop's mouse
    // does, once the page draws frames (input before a new page's first frames is not delivered).
    void click(const std::string& id) {
        evaluate("window.framesSeen = 0; (function f() { if (++window.framesSeen < 4) requestAnimationFrame(f); })();");
        ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("window.framesSeen") == "4"; }, kWait));
        QPoint point(2, 2);
        if (!id.empty()) {
            const std::string rect = evaluate("(function(){var r=document.getElementById('" + id +
                                              "').getBoundingClientRect();return Math.round(r.left+r.width/2)+','+"
                                              "Math.round(r.top+r.height/2);})()");
            const auto comma = rect.find(',');
            ASSERT_NE(comma, std::string::npos) << rect;
            point = QPoint(std::stoi(rect.substr(0, comma)), std::stoi(rect.substr(comma + 1)));
        }
        auto* web = static_cast<QWebEngineView*>(screen->webView->widget());
        QWidget* target = web->focusProxy() ? web->focusProxy() : web;
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
    }

    // Puts the player's stack in a window on screen: input reaches only a page that is shown.
    void showInWindow() {
        window = std::make_unique<Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    std::unique_ptr<Window> window;
    static inline fixture::FixtureServer* server = nullptr;
    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::unique_ptr<Application> app;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<FeedViewController> screen;
    std::vector<std::string> opened;
};

// ---- The panel switcher ----

TEST_F(ToolsScreenTest, EachPanelShowsItsViews) {
    openPlayer(false);
    // Neither web view exists before it is needed: the tools page until its panel has been
    // shown, the recording player until a recording is played.
    EXPECT_FALSE(screen->webView);
    EXPECT_FALSE(screen->webView2);
    EXPECT_FALSE(screen->quillfenButton->isHidden());

    // Shown views per panel (0 player .. 4 tools); every other listed view is hidden.
    struct Row {
        const char* name;
        std::function<const View*()> view;
        const char* shownIn; // panel digits
    };
    auto& s = *screen;
    const Row rows[] = {
        {"webView", [&] { return s.webView.get(); }, "4"},
        {"mapView", [&] { return s.mapView.get(); }, "3"},
        {"tableView", [&] { return s.tableView.get(); }, "1"},
        {"tableViewRec", [&] { return s.tableViewRec.get(); }, ""},
        {"backButton", [&] { return s.backButton.get(); }, "4"},
        {"innerFrame", [&] { return s.innerFrame.get(); }, "1234"},
        {"chatButton", [&] { return s.chatButton.get(); }, "2"},
        {"codeInfo", [&] { return s.codeInfo.get(); }, "2"},
        {"quillfenButton", [&] { return s.quillfenButton.get(); }, "0"},
        {"timeButton", [&] { return s.timeButton.get(); }, "4"},
        {"timerButton", [&] { return s.timerButton.get(); }, "4"},
        {"sirenButton", [&] { return s.sirenButton.get(); }, "4"},
        {"recordButton", [&] { return s.recordButton.get(); }, "4"},
    };
    for (int panel : {4, 0, 1, 2, 3, 4, 2, 0}) {
        choose(panel);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " in panel " + std::to_string(panel));
            const View* v = row.view();
            const bool shown = std::string(row.shownIn).find(char('0' + panel)) != std::string::npos;
            ASSERT_TRUE(v || !shown);
            EXPECT_EQ(!v || v->isHidden(), !shown);
        }
        if (panel != 3)
            EXPECT_EQ(s.innerBack->isHidden(), panel == 0) << panel;
    }
    EXPECT_EQ(s.codeInfo->text(), chatReferenceText());

    // The map leaves the background as the panel before it left it.
    for (int before : {0, 1, 2, 4}) {
        choose(before);
        choose(3);
        EXPECT_EQ(s.innerBack->isHidden(), before == 0) << "map after panel " << before;
    }

    // Indexes outside the five panels change nothing.
    choose(2);
    s.segmentedControl->setSelectedSegmentIndex(7);
    s.segmentValueChanged(*s.segmentedControl);
    EXPECT_FALSE(s.codeInfo->isHidden());
    EXPECT_TRUE(s.mapView->isHidden());
}

// The buttons say what they do: the maker's button opens the maker's site, and the chat
// button is the blue one at the bottom right that the chat text tells the user to press, clear
// of the text.
TEST_F(ToolsScreenTest, TheMakersAndTheChatButtonsAreWhatTheySayTheyAre) {
    openPlayer(false);
    EXPECT_EQ(screen->quillfenButton->title(), "Quillfen Site");
    screen->quillfenButton->sendAction();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(player::makerSite()), std::string::npos) << opened[0];

    choose(2);
    EXPECT_NE(screen->codeInfo->text().find("press the blue button on the bottom-right"), std::string::npos);
    Button& chat = *screen->chatButton;
    EXPECT_EQ(chat.title(), "Open Chat");
    const Rect b = chat.frame(), text = screen->codeInfo->frame(), panel = screen->innerFrame->frame();
    EXPECT_GT(b.x, panel.x + panel.width / 2) << "right half";
    EXPECT_GT(b.y, panel.y + panel.height / 2) << "bottom half";
    EXPECT_LE(b.x + b.width, panel.x + panel.width);
    EXPECT_LE(b.y + b.height, panel.y + panel.height);
    EXPECT_GE(b.y, text.y + text.height) << "drawn over the chat text";
    // Blue where the plate shows (away from the title's letters).
    const QImage shot = chat.widget()->grab().toImage();
    const QColor c = shot.pixelColor(3, shot.height() / 2);
    EXPECT_GT(c.blue(), 150) << c.name().toStdString();
    EXPECT_LT(c.red(), 60) << c.name().toStdString();
    EXPECT_GT(c.blue(), c.green() + 60) << c.name().toStdString();
}

// What screen readers hear of a button: checked, or not a toggle at all (empty).
std::string checkedState(Button& button) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button.widget());
    if (!a || !a->state().checkable)
        return "";
    return a->state().checked ? "checked" : "unchecked";
}

TEST_F(ToolsScreenTest, TimerPageAndRecordingsToggleKeepTheirState) {
    openPlayer(false);
    choose(4);
    ASSERT_TRUE(waitForPage("/index2.htm"));
    EXPECT_EQ(screen->recordButton->currentImageName(), "record.png");
    // The two toggles say their state to screen readers, as their pictures do to the eye.
    EXPECT_EQ(checkedState(*screen->timerButton), "unchecked");
    EXPECT_EQ(checkedState(*screen->recordButton), "unchecked");
    EXPECT_EQ(checkedState(*screen->sirenButton), "");

    static_cast<QAbstractButton*>(screen->timerButton->widget())->click(); // as a click turns it on
    EXPECT_EQ(screen->timerButton->currentImageName(), "cancelAlarm.png");
    EXPECT_EQ(checkedState(*screen->timerButton), "checked");
    EXPECT_EQ(screen->backButton->currentImageName(), "clearButton.png");
    EXPECT_TRUE(screen->backButton->isHidden());
    ASSERT_TRUE(waitForPage("/timer.htm"));

    // Other panels and back: the timer page is still up and the back button stays hidden.
    for (int panel : {0, 3, 1, 4}) {
        choose(panel);
        EXPECT_TRUE(screen->backButton->isHidden()) << panel;
    }
    EXPECT_NE(screen->webView->currentURL().find("/timer.htm"), std::string::npos);
    EXPECT_EQ(screen->timerButton->currentImageName(), "cancelAlarm.png");

    // The recordings list in place of the page, and back; the back button stays hidden.
    screen->recordButton->sendAction();
    EXPECT_FALSE(screen->tableViewRec->isHidden());
    EXPECT_TRUE(screen->webView->isHidden());
    EXPECT_EQ(screen->recordButton->currentImageName(), "cancelRecord.png");
    EXPECT_EQ(checkedState(*screen->recordButton), "checked");
    choose(4); // the tools panel shows the page again
    EXPECT_TRUE(screen->tableViewRec->isHidden());
    EXPECT_EQ(screen->recordButton->currentImageName(), "record.png");
    EXPECT_EQ(checkedState(*screen->recordButton), "unchecked");
    screen->recordButton->sendAction();
    screen->recordButton->sendAction();
    EXPECT_TRUE(screen->tableViewRec->isHidden());
    EXPECT_FALSE(screen->webView->isHidden());
    EXPECT_TRUE(screen->backButton->isHidden());

    // Closing the timer page goes back to the tools page and shows the back button.
    screen->timerButton->sendAction();
    EXPECT_EQ(screen->timerButton->currentImageName(), "icon_alarm-clock.png");
    EXPECT_EQ(checkedState(*screen->timerButton), "unchecked");
    EXPECT_EQ(screen->backButton->currentImageName(), "BackButton.png");
    EXPECT_FALSE(screen->backButton->isHidden());
    EXPECT_TRUE(waitForPage("/index2.htm"));
    screen->recordButton->sendAction();
    EXPECT_TRUE(screen->backButton->isHidden());
    screen->recordButton->sendAction();
    EXPECT_FALSE(screen->backButton->isHidden());
}

// The screen as the window shows it: the navigation bar on top, the player under it.
void showInPhoneWindow(NavigationController& navigation) {
    const Rect screen = mainScreenBounds();
    QWidget* w = navigation.view()->widget();
    w->resize(int(screen.width), int(screen.height));
    w->show();
}

// The first control after `from` that Tab reaches.
QWidget* nextTabStop(QWidget* from) {
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy())
            return w;
    return nullptr;
}

TEST_F(ToolsScreenTest, ToolPagesFitTheirAreaAndTabReachesThemAfterTheToolButtons) {
    openPlayer(false);
    showInPhoneWindow(*navigation);
    choose(4);
    ASSERT_TRUE(waitForPage("/index2.htm"));
    QWidget* root = screen->view()->widget();
    QWidget* page = screen->webView->widget();
    // The page lies under the row of tool buttons and within the part of the screen that shows.
    const QRect pageRect(page->mapTo(root, QPoint(0, 0)), page->size());
    const QRect toolRect(screen->recordButton->widget()->mapTo(root, QPoint(0, 0)),
                         screen->recordButton->widget()->size());
    EXPECT_GE(pageRect.top(), toolRect.bottom());
    EXPECT_TRUE(root->parentWidget()->rect().contains(QRect(root->mapToParent(pageRect.topLeft()), pageRect.size())));

    // Each page shows whole in its area: nothing to scroll to.
    const std::string fits = "String(document.documentElement.scrollHeight <= window.innerHeight && "
                             "document.documentElement.scrollWidth <= window.innerWidth && window.innerHeight > 0)";
    EXPECT_TRUE(runMainLoopUntil([&] { return evaluate(fits) == "true"; }, kWait))
        << evaluate("document.documentElement.scrollHeight + ' in ' + window.innerHeight");
    screen->timerButton->sendAction();
    ASSERT_TRUE(waitForPage("/timer.htm"));
    EXPECT_TRUE(runMainLoopUntil([&] { return evaluate(fits) == "true"; }, kWait))
        << evaluate("document.documentElement.scrollHeight + ' in ' + window.innerHeight");

    // Tab goes from the last tool button into the page.
    ASSERT_TRUE(runMainLoopUntil([&] {
        QWidget* next = nextTabStop(screen->recordButton->widget());
        return next && page->isAncestorOf(next);
    }, kWait));
}

// Every control and text of the player shows whole and apart from the others, in each panel,
// inside the part of the window under the navigation bar.
// Tab reads the player as it is laid out, top to bottom and left to right.
TEST_F(ToolsScreenTest, TabFollowsTheLayout) {
    openPlayer(false);
    showInPhoneWindow(*navigation);
    std::vector<std::string> names;
    QWidget* at = screen->buybutton->widget();
    for (int i = 0; i < 10 && at; ++i) {
        at = nextTabStop(at);
        names.push_back(at ? at->accessibleName().toStdString() : "(none)");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Show Info", "Song information", "REC", "Help", "Play",
                                               "Recording name", "Email", "Volume", "Panels", "Quillfen Site"}));
}

class PlayerLayoutTest : public ToolsScreenTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        platform::UserDefaults::standard().setString("deviceIdiom", GetParam());
        ToolsScreenTest::SetUp();
    }
    void TearDown() override {
        ToolsScreenTest::TearDown();
        platform::UserDefaults::standard().removeObject("deviceIdiom");
    }
};

INSTANTIATE_TEST_SUITE_P(Idioms, PlayerLayoutTest, ::testing::Values("phone", "pad"));

TEST_P(PlayerLayoutTest, NothingIsCutOffOrCoveredInAnyPanel) {
    openPlayer(false);
    showInPhoneWindow(*navigation);
    auto& s = *screen;
    s.genreLabel->setText("LOADED FROM BROWSER");
    s.feedInfo->setText("Loaded From Browser - a feed with a long name");
    QWidget* root = s.view()->widget();
    const QRect shown(QPoint(0, 0), root->parentWidget()->size());
    struct Part {
        const char* name;
        View* view;
    };
    auto check = [&](const char* state) {
        std::vector<Part> parts = {
            {"feedInfo", s.feedInfo.get()}, {"genre", s.genreLabel.get()}, {"listeners", s.listenersLabel.get()},
            {"bitrate", s.bitrateLabel.get()}, {"clock", s.clockLabel.get()}, {"feedTitle", s.feedTitle.get()},
            {"art", s.albumArtView.get()}, {"songTitle", s.metadataTitle.get()}, {"artist", s.metadataArtist.get()},
            {"buy", s.buybutton.get()}, {"info", s.buttonInfo.get()}, {"songButton", s.openMenuButton.get()},
            {"play", s.button.get()}, {"playInfo", s.playInfo.get()}, {"position", s.positionLabel.get()},
            {"volume", s.volumeSlider.get()}, {"panels", s.segmentedControl.get()}, {"map", s.mapView.get()},
            {"faves", s.tableView.get()}, {"recordings", s.tableViewRec.get()}, {"chatText", s.codeInfo.get()},
            {"back", s.backButton.get()}, {"codes", s.quillfenButton.get()}, {"clockButton", s.timeButton.get()},
            {"chat", s.chatButton.get()}, {"timer", s.timerButton.get()}, {"siren", s.sirenButton.get()},
            {"record", s.recordButton.get()}, {"recording", s.recordingToolbar.get()}, {"rename", s.recNameToolbar.get()},
            {"toolsPage", s.webView.get()}};
        std::vector<std::pair<std::string, QRect>> rects;
        for (const Part& p : parts) {
            QWidget* w = p.view ? p.view->widget() : nullptr;
            if (!w || !w->isVisibleTo(root))
                continue;
            const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
            EXPECT_TRUE(shown.contains(r)) << state << ": " << p.name << " reaches out of the window";
            for (const auto& [other, o] : rects)
                EXPECT_FALSE(r.intersects(o)) << state << ": " << p.name << " covers " << other;
            rects.emplace_back(p.name, r);
            if (auto* label = dynamic_cast<Label*>(p.view)) {
                QFont f = w->font();
                f.setPointSizeF(label->displayedPointSize());
                EXPECT_LE(QFontMetricsF(f).horizontalAdvance(QString::fromStdString(label->text())), w->width())
                    << state << ": " << p.name << " is cut";
            }
            if (auto* b = dynamic_cast<Button*>(p.view); b && !b->hasImage() && !b->title().empty()) {
                EXPECT_LE(QFontMetricsF(w->font()).horizontalAdvance(QString::fromStdString(b->title())), w->width())
                    << state << ": " << p.name << " is cut";
            }
        }
    };
    for (int panel : {0, 1, 2, 3, 4}) {
        choose(panel);
        check(("panel " + std::to_string(panel)).c_str());
    }
    s.recordButton->sendAction(); // the recordings list in the tools panel
    s.showRenameBar(true); // the rename bar above the list's rows, covering none
    check("recordings");
}

TEST_F(ToolsScreenTest, ClockAndSiren) {
    openPlayer(false);
    screen->showActivity();
    EXPECT_FALSE(screen->clockLabel->text().empty());
    EXPECT_EQ(screen->clockLabel->text(), screen->clockLabelReflect->text());
    screen->timeButton->sendAction();
    EXPECT_TRUE(screen->clockLabel->isHidden());
    EXPECT_TRUE(screen->clockLabelReflect->isHidden());
    screen->timeButton->sendAction();
    EXPECT_FALSE(screen->clockLabel->isHidden());
    EXPECT_FALSE(screen->clockLabelReflect->isHidden());

    EXPECT_EQ(screen->sirenButton->currentImageName(), "playSiren.png");
    screen->sirenButton->sendAction();
    EXPECT_EQ(screen->sirenButton->currentImageName(), "stopSiren.png");
    ASSERT_TRUE(screen->audioPlayer);
    auto first = screen->audioPlayer;
    EXPECT_TRUE(first->isPlaying());
    EXPECT_EQ(first->numberOfLoops(), 999);
    EXPECT_GT(first->duration(), 1.0);
    screen->sirenButton->sendAction();
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(screen->sirenButton->currentImageName(), "playSiren.png");
    screen->sirenButton->sendAction();
    EXPECT_NE(screen->audioPlayer, first); // a new player, from the beginning
    EXPECT_TRUE(screen->audioPlayer->isPlaying());
}

// ---- The map ----

TEST_F(ToolsScreenTest, MapShowsTheFeedsPinTheUserAndTiles) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(MapView::kTileURLKey, server->url("/tiles/{z}/{x}/{y}.png"));
    auto feed = std::make_shared<Feed>();
    feed->setCdescr(std::string("County Fire"));
    feed->setCgenre(std::string("Fire"));
    feed->setClisteners(std::string("12"));
    feed->setCbitrate(std::string("16"));
    feed->setClat(std::string("41.84"));
    feed->setClon(std::string("-87.82"));
    screen = std::make_shared<FeedViewController>();
    screen->setFeed(feed);
    navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    navigation->view();
    navigation->pushViewController(screen, false);
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    defaults.removeObject(MapView::kTileURLKey);
    choose(3);

    MapView& map = *screen->mapView;
    ASSERT_FALSE(map.isHidden());
    ASSERT_EQ(map.annotations().size(), 1u);
    auto pin = map.annotations().front();
    auto view = map.viewForAnnotation(*pin);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pinColor(), PinColor::Purple);
    EXPECT_TRUE(view->canShowCallout());
    EXPECT_TRUE(view->animatesDrop());
    EXPECT_NEAR(map.region().center.latitude, 41.84, 1e-4);

    // A tap on the pin shows the callout with the feed's name and details.
    map.selectAnnotation(pin);
    EXPECT_TRUE(map.isCalloutShown());
    const std::string description = map.widget()->accessibleDescription().toStdString();
    EXPECT_NE(description.find("County Fire, Fire - 12 Listeners - 16 kbps"), std::string::npos);

    // The user's location, asked for when the map shows: no pin of its own, called "I am here".
    defaults.setString("positioningSource", "none");
    defaults.setString("fixedPosition", "41.88,-87.63");
    navigation->view()->widget()->show();
    ASSERT_TRUE(runMainLoopUntil([&] { return map.userLocation().has_value(); }, kWait));
    defaults.removeObject("positioningSource");
    defaults.removeObject("fixedPosition");
    EXPECT_NEAR(map.userLocation()->latitude, 41.88, 1e-6);
    EXPECT_EQ(map.userLocationAnnotation()->title(), "I am here");
    EXPECT_FALSE(map.viewForAnnotation(*map.userLocationAnnotation()));

    // Tiles from the setting's address: fetched, drawn, and kept on disk for the next map.
    auto tileRequests = [&] {
        size_t n = 0;
        for (const auto& r : server->requests())
            n += r.path.rfind("/tiles/", 0) == 0;
        return n;
    };
    // Every tile the drawn map asked for has arrived: only then is the count of fetches final.
    ASSERT_TRUE(runMainLoopUntil([&] {
        map.widget()->grab();
        return map.tilesLoaded() > 0 && map.tilesPending() == 0;
    }, kWait));
    const size_t fetched = tileRequests();
    EXPECT_GT(fetched, 0u);
    defaults.setString(MapView::kTileURLKey, server->url("/tiles/{z}/{x}/{y}.png"));
    MapView again;
    defaults.removeObject(MapView::kTileURLKey);
    again.setFrame(map.frame());
    again.addAnnotation(pin);
    ASSERT_TRUE(runMainLoopUntil([&] {
        again.widget()->grab();
        return again.tilesLoaded() >= map.tilesLoaded() && again.tilesPending() == 0;
    }, kWait));
    EXPECT_EQ(tileRequests(), fetched);

    // Without an address the map is a plain grid and asks for nothing.
    MapView plain;
    EXPECT_EQ(plain.tileURLTemplate(), "");
}

// ---- Commands ----

TEST_F(ToolsScreenTest, CommandsOfBothNavigationGroups) {
    openPlayer(false);
    choose(4);
    WebView& page = *screen->webView;
    using NT = WebViewNavigationType;

    // Loads that are no tapped link: the three commands, everything else proceeds.
    EXPECT_FALSE(screen->shouldStartLoadWithRequest(page, "sleep://", NT::Other));
    EXPECT_EQ(screen->playInfo->text(), "START");
    EXPECT_EQ(screen->button->currentImageName(), "playButton.png");
    EXPECT_FALSE(screen->shouldStartLoadWithRequest(page, "hidead://", NT::Other));
    EXPECT_TRUE(screen->shouldStartLoadWithRequest(page, "rr://12345", NT::Other));
    EXPECT_TRUE(screen->shouldStartLoadWithRequest(page, "http://127.0.0.1/x", NT::Other));
    EXPECT_TRUE(screen->shouldStartLoadWithRequest(page, "safari://x", NT::Other));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(navigation->topViewController(), screen);

    // Tapped links.
    struct Tap {
        std::string url;
        std::string opens; // what goes to the desktop, if anything
    };
    const Tap taps[] = {
        {"safari://example.org/chat?x=1", "http://example.org/chat?x=1"},
        // Shorter than the command, or nothing after it: the empty argument, and "http://" is no
        // address to open.
        {"safari://", ""},
        {"safari:/", ""},
        // Local files never leave the program, even from a tap.
        {"smb://host/share", ""},
        // The program's own command schemes never leave it; other applications' schemes wait
        // for the user's word.
        {"sleep://", ""},
        {"steam://run/1", ""},
        {"mailto:a@example.org", "mailto:a@example.org"},
    };
    for (const Tap& tap : taps) {
        opened.clear();
        EXPECT_FALSE(screen->shouldStartLoadWithRequest(page, tap.url, NT::LinkClicked)) << tap.url;
        if (tap.opens.empty())
            EXPECT_TRUE(opened.empty()) << tap.url;
        else
            EXPECT_EQ(opened, std::vector<std::string>{tap.opens}) << tap.url;
    }
    EXPECT_EQ(screen->playInfo->text(), "START");

    // Web links open in the tools page itself.
    opened.clear();
    const std::string local = server->url("/page.html");
    EXPECT_FALSE(screen->shouldStartLoadWithRequest(page, local, NT::LinkClicked));
    EXPECT_TRUE(waitForPage("/page.html"));
    EXPECT_TRUE(opened.empty());

    // "link": a new player for the address, without animation, in place of this one.
    EXPECT_FALSE(screen->shouldStartLoadWithRequest(page, "link://127.0.0.1:8000/live/x.mp3", NT::LinkClicked));
    ASSERT_TRUE(runMainLoopUntil([&] { return navigation->topViewController() != screen; }, kWait));
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    auto linked = std::dynamic_pointer_cast<FeedViewController>(navigation->topViewController());
    ASSERT_TRUE(linked);
    const Feed& f = *linked->feed();
    EXPECT_EQ(f.cdescr(), std::optional<std::string>("Web Feed"));
    EXPECT_EQ(f.cid(), std::optional<std::string>(""));
    EXPECT_EQ(f.cstatus(), std::optional<std::string>("1"));
    EXPECT_EQ(f.cbitrate(), std::optional<std::string>("32"));
    EXPECT_EQ(f.chost(), std::optional<std::string>("http://127.0.0.1:8000/live/x.mp3"));
    EXPECT_EQ(f.cport(), std::optional<std::string>("User"));
    EXPECT_EQ(f.clisteners(), std::optional<std::string>("1"));
    EXPECT_EQ(f.cmount(), std::optional<std::string>(""));
    EXPECT_EQ(f.clat(), std::optional<std::string>(""));
    EXPECT_EQ(f.clon(), std::optional<std::string>(""));
    EXPECT_EQ(f.cgenre(), std::optional<std::string>("Loaded From Chat"));

    // "rr": a new player whose feed has only the directory id.
    screen = linked;
    choose(4);
    // The id is the text after the command, as the page wrote it.
    EXPECT_FALSE(screen->shouldStartLoadWithRequest(*screen->webView, "rr://00012345", NT::LinkClicked));
    ASSERT_TRUE(runMainLoopUntil([&] { return navigation->topViewController() != screen; }, kWait));
    auto byId = std::dynamic_pointer_cast<FeedViewController>(navigation->topViewController());
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->feed()->cid(), std::optional<std::string>("00012345"));
    EXPECT_FALSE(byId->feed()->cdescr());
    EXPECT_FALSE(byId->feed()->chost());
    screen = byId;
}

TEST_F(ToolsScreenTest, PageScriptsAreCommandsAndTapsAreNot) {
    openPlayer(false);
    choose(4);
    ASSERT_TRUE(waitForPage("/index2.htm"));
    // The page's own "hidead" on load comes first.
    runMainLoopUntil([&] { return evaluate("document.readyState") == "complete"; }, kWait);
    platform::runMainLoopFor(0.5);
    // Record what the real engine asks, then answer as the screen does.
    std::vector<std::pair<std::string, WebViewNavigationType>> asked;
    auto weak = std::weak_ptr<FeedViewController>(screen);
    WebView* page = screen->webView.get();
    page->setShouldStartLoadHandler([&asked, weak, page](const std::string& url, WebViewNavigationType t) {
        asked.emplace_back(url, t);
        auto self = weak.lock();
        return self ? self->shouldStartLoadWithRequest(*page, url, t) : true;
    });
    auto askedFor = [&](const std::string& prefix) {
        return std::find_if(asked.begin(), asked.end(), [&](auto& a) { return a.first.rfind(prefix, 0) == 0; });
    };

    // Pages driven by their own scripts: "hidead" hides only whole-word "ad" classes, and a
    // script that navigates to "rr://" is no command.
    asked.clear();
    screen->webView->loadRequest(server->url("/ads.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return askedFor("hidead://x") != asked.end(); }, kWait));
    EXPECT_EQ(askedFor("hidead://x")->second, WebViewNavigationType::Other);
    std::string shown;
    for (int i = 0; i < 100 && shown != "--cde"; ++i) {
        shown = evaluate("['a','b','c','d','e'].map(function (id) { return document.getElementById(id).style.display "
                         "=== 'none' ? '-' : id; }).join('')");
        platform::runMainLoopFor(0.1);
    }
    EXPECT_EQ(shown, "--cde");

    asked.clear();
    screen->webView->loadRequest(server->url("/rr.html"));
    // The page goes on to "rr://" by itself as soon as it has loaded: its load has ended when
    // that address has been asked about and nothing is loading any more.
    ASSERT_TRUE(runMainLoopUntil([&] { return askedFor("rr:") != asked.end() && !screen->webView->isLoading(); },
                                 kWait));
    platform::runMainLoopFor(1.0);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(opened.empty());
    ASSERT_NE(askedFor("rr:"), asked.end());
    EXPECT_EQ(askedFor("rr:")->second, WebViewNavigationType::Other);
}

TEST_F(ToolsScreenTest, SleepPageStopsTheStreamAndAlarmPageStartsIt) {
    openPlayer(true);
    showInWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->playInfo->text() == "Streaming LIVE"; }, kWait));
    choose(4);
    const std::string timer = platform::resourcePath("timer.htm");

    // A sleep timer of three seconds, counted down by the page itself. The user clicks in the
    // page meanwhile: the countdown's end is still no link the user clicked.
    screen->webView->loadRequest("file://" + timer + "?sleep=0.05");
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("typeof startTimer") == "function"; }, kWait));
    click("");
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->streamer; }, kWait));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(screen->playInfo->text(), "START");
    EXPECT_EQ(screen->button->currentImageName(), "playButton.png");

    screen->webView->loadRequest("file://" + timer + "?alarm=0.02");
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->playInfo->text() == "Streaming LIVE"; }, kWait));
    ASSERT_TRUE(delegate->streamer);
    EXPECT_TRUE(delegate->streamer->isPlaying());

    // A button whose handler sends the page to "sleep://" is the page's command, not a tapped
    // link: the stream stops and nothing reaches the desktop.
    screen->webView->loadRequest(server->url("/taps.html"));
    ASSERT_TRUE(waitForPage("/taps.html"));
    click("sleeper");
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->streamer; }, kWait));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(screen->playInfo->text(), "START");

    // A tapped feed link opens the feed with the id as written.
    click("feed");
    ASSERT_TRUE(runMainLoopUntil([&] { return navigation->topViewController() != screen; }, kWait));
    auto byId = std::dynamic_pointer_cast<FeedViewController>(navigation->topViewController());
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->feed()->cid(), std::optional<std::string>("0123"));
    EXPECT_TRUE(opened.empty());
    screen = byId;
}

// A tapped link of a command scheme is no command and never leaves the program; a tapped link for
// another application goes to the desktop only after the user's "Open".
TEST_F(ToolsScreenTest, TappedLinksForOtherApplicationsWaitForTheUsersWord) {
    openPlayer(true);
    showInWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->playInfo->text() == "Streaming LIVE"; }, kWait));
    choose(4);
    screen->webView->loadRequest(server->url("/taps.html"));
    ASSERT_TRUE(waitForPage("/taps.html"));
    auto alertTitled = [](const std::string& title) -> std::shared_ptr<AlertView> {
        for (auto& a : AlertView::visibleAlerts())
            if (a->title() == title)
                return a;
        return nullptr;
    };

    click("sleepLink");
    ASSERT_TRUE(runMainLoopUntil([&] { return alertTitled("Link Not Opened") != nullptr; }, kWait));
    alertTitled("Link Not Opened")->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(screen->playInfo->text(), "Streaming LIVE");

    for (int answer : {0, 1}) { // "Cancel", then "Open"
        click("steam");
        ASSERT_TRUE(
            runMainLoopUntil([&] { return alertTitled(Application::kOpenQuestionTitle) != nullptr; }, kWait));
        auto question = alertTitled(Application::kOpenQuestionTitle);
        EXPECT_NE(question->message().find("\"steam:\""), std::string::npos) << question->message();
        EXPECT_TRUE(opened.empty());
        question->dismissWithClickedButtonIndex(answer, false);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"steam://run/1"});
    EXPECT_EQ(navigation->topViewController(), screen);
}

// The user sets the sleep timer and goes back to the list: the page of the screen that has been
// left still counts down, and its "sleep" stops the stream. That drops the last hold on the
// screen, whose web view is the one asking: the screen goes only after the question has been
// answered, and nothing of the left screen is shown or changed.
TEST_F(ToolsScreenTest, SleepTimerOfALeftPlayerStopsTheStreamWithoutTouchingIt) {
    openPlayer(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->playInfo->text() == "Streaming LIVE"; }, kWait));
    choose(4);
    screen->webView->loadRequest("file://" + platform::resourcePath("timer.htm") + "?sleep=0.05");
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("typeof startTimer") == "function"; }, kWait));

    std::weak_ptr<FeedViewController> left = screen;
    std::shared_ptr<Label> status = screen->playInfo;
    std::shared_ptr<Button> button = screen->button;
    navigation->popViewControllerAnimated(false);
    screen.reset();
    ASSERT_FALSE(left.expired()); // it watches the stream it started

    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->streamer; }, kWait));
    EXPECT_EQ(status->text(), "Streaming LIVE");
    EXPECT_EQ(button->currentImageName(), "stop.png");
    EXPECT_TRUE(runMainLoopUntil([&] { return left.expired(); }, kWait));
}

// Quitting ends the stream and lets go of every player, also one the user has left that still
// watches the stream with its tools page loaded: it goes before the web engine does.
TEST_F(ToolsScreenTest, QuittingEndsTheStreamAndReleasesLeftPlayers) {
    openPlayer(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->playInfo->text() == "Streaming LIVE"; }, kWait));
    choose(4);
    ASSERT_TRUE(waitForPage("/index2.htm"));
    std::weak_ptr<FeedViewController> left = screen;
    navigation->popViewControllerAnimated(false);
    screen.reset();
    ASSERT_FALSE(left.expired());

    delegate->applicationWillTerminate(*app);
    EXPECT_FALSE(delegate->streamer);
    EXPECT_TRUE(StreamEngine::joinStreamThreads(0)); // no stream thread is left running
    EXPECT_TRUE(runMainLoopUntil([&] { return left.expired(); }, kWait));
}

} // namespace

// The timer page's command stops the stream while the keyboard is on one of its buttons: the
// button keeps the focus and its ring, and once the keyboard leaves the page nothing in it is
// ringed (the page's focus and the window's never go the wrong way round).
TEST_F(ToolsScreenTest, TheTimerPagesCommandLeavesTheKeyboardWhereItWas) {
    openPlayer(true);
    showInWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->playInfo->text() == "Streaming LIVE"; }, kWait));
    choose(4);
    screen->webView->loadRequest("file://" + platform::resourcePath("timer.htm"));
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("typeof startTimer") == "function"; }, kWait));
    auto* web = static_cast<QWebEngineView*>(screen->webView->widget());
    web->window()->activateWindow();
    web->setFocus();
    ASSERT_TRUE(runMainLoopUntil([&] { return web->focusProxy() && web->focusProxy()->hasFocus(); }, kWait));
    QTest::keyClick(web->focusProxy(), Qt::Key_Tab);
    const std::string ringed = "document.hasFocus() + ' ' + document.activeElement.textContent + ' ' + "
                               "getComputedStyle(document.activeElement).outlineStyle";
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate(ringed) == "true 1 min solid"; }, kWait)) << evaluate(ringed);

    // As "1 min" would, sooner.
    evaluate("startTimer('sleep', 0.02)");
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->streamer; }, kWait));
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("document.getElementById('status').textContent") ==
                                              "Stream stopped."; }, kWait));
    EXPECT_TRUE(runMainLoopUntil([&] { return evaluate(ringed) == "true 1 min solid"; }, kWait)) << evaluate(ringed);
    EXPECT_TRUE(web->focusProxy()->hasFocus());

    screen->timerButton->widget()->setFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(runMainLoopUntil([&] { return evaluate("document.querySelectorAll(':focus').length") == "0"; },
                                 kWait));
}
