// The player screen in-process: a real screen, a real engine playing into the null sink, and
// the fixture server on 127.0.0.1 for the directory's feed detail, playlists and streams.
#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/RemoteCommandCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LevelMeterView.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/MirrorLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/webview/WebView.h"
#include "player/DemoPlayerEntry.h"
#include "player/FeedViewController.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QBuffer>
#include <QImage>
#include <QHostAddress>
#include <QTcpServer>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::runMainLoopUntil;

namespace {

constexpr double kWait = 30.0; // generous: a loaded 2-core machine

std::shared_ptr<const std::string> audio(const char* name) {
    auto bytes = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/" + name);
    EXPECT_TRUE(bytes) << name;
    return bytes;
}

// A stream that sends its first seconds at once, so the engine starts playing quickly.
fixture::Handler stream(const char* file, size_t endAfterBytes = 0) {
    fixture::IcyStreamOptions options;
    options.audio = audio(file);
    options.burstSeconds = 4;
    if (endAfterBytes) {
        options.bitRateKbps = 0;
        options.after = fixture::IcyStreamOptions::After::End;
        options.afterBytes = endAfterBytes;
    }
    return fixture::icyStream(options);
}

const char* const kDetailTwoRelays = R"(<?xml version="1.0"?>
<response><feeds><feed id="42" descr="County Fire" status="1" listeners="12" genre="Fire" mount="/abc" bitrate="16">
<county id="7" name="Some County" lat="41.5" lon="-87.25"/>
<relay host="127.0.0.1" port="8001"/><relay host="127.0.0.1" port="8002"/></feed></feeds></response>)";
const char* const kDetailRelayWithoutPort = R"(<?xml version="1.0"?>
<response><feed id="43" descr="No Port" mount="/abc"><relay host="127.0.0.1"/></feed></response>)";

class PlayerScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new fixture::FixtureServer;
        using fixture::staticContent;
        server->routePrefix("/audio/", [](const fixture::Request& r, fixture::Connection& c) {
            const char* body = r.query.find("feedId=42&") != std::string::npos   ? kDetailTwoRelays
                               : r.query.find("feedId=43&") != std::string::npos ? kDetailRelayWithoutPort
                                                                                 : "<feed descr=\"broken\"";
            // Feeds 50 to 54: a county whose coordinates are no place.
            static const char* const kNoPlace[][2] = {
                {"nan", "1e30"}, {"41.5", "nan"}, {"95", "10"}, {"1e39", "-1e39"}, {"-inf", "200"}};
            std::string lying;
            for (int i = 0; i < 5; ++i)
                if (r.query.find("feedId=5" + std::to_string(i) + "&") != std::string::npos)
                    lying = std::string(R"(<response><feed id="5)") + std::to_string(i) +
                            R"(" descr="Lying County" mount="/abc"><county id="1" lat=")" + kNoPlace[i][0] +
                            R"(" lon=")" + kNoPlace[i][1] +
                            R"("/><relay host="127.0.0.1" port="8001"/></feed></response>)";
            if (!lying.empty())
                body = lying.c_str();
            staticContent(200, {{"Content-Type", "text/xml"}}, body)(r, c);
        });
        server->route(
            "/list.m3u",
            staticContent(200, {}, "#EXTM3U\nhttp://127.0.0.1:8000/one\nhttp://127.0.0.1:8000/live\n"));
        server->route("/gone.m3u", staticContent(404, {}, "http://127.0.0.1:8000/not-this\n"));
        server->route(
            "/list.pls",
            staticContent(200, {},
                          "[playlist]\nFile1=http://127.0.0.1:8000/x\r\nFile10=http://127.0.0.1:8000/y\n"));
        server->route("/sid.pls",
                      staticContent(200, {}, "[playlist]\nFile1=http://127.0.0.1/listen?sid=1\n"));
        server->route("/local.pls", staticContent(200, {}, "[playlist]\nFile1=file:///etc/passwd\n"));
        server->route("/page.html",
                      staticContent(200, {{"Content-Type", "text/html"}},
                                    "<html><body>" + std::string(3000, 'x') + "</body></html>"));
        server->route(
            "/tune",
            staticContent(200, {}, "[playlist]\nNumberOfEntries=1\nFile1=http://127.0.0.1:8000/station\n"));
        server->route("/stream.mp3", stream("tone128.mp3"));
        server->route("/other.mp3", stream("tone128.mp3"));
        server->route("/mono.mp3", stream("tone16k.mp3"));
        server->route("/short.mp3", stream("tone128.mp3", 48 * 1024));
        // Answers, then sends nothing: the engine waits for data for as long as it is left.
        server->route("/silent.mp3",
                      fixture::rawResponse({"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n"},
                                           fixture::RawEnding::Stall));
        ASSERT_TRUE(server->start()) << server->error();
        platform::UserDefaults::standard().setString("directoryHost",
                                                     "127.0.0.1:" + std::to_string(server->port()));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        delegate = std::make_shared<CorvaneAppDelegate>();
        delegate->uiIsVisible = true;
        requestsBefore = server->requests().size();
    }

    void TearDown() override {
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        if (delegate->streamer)
            delegate->streamer->stop();
        delegate->streamer.reset();
        screens.clear();
        delegate.reset();
        // Screens that watched a stream let go of it on their next progress tick.
        runMainLoopUntil([] { return platform::Timer::activeCount() == 0; }, kWait);
    }

    static std::shared_ptr<Feed> userFeed(const std::string& path) {
        auto feed = std::make_shared<Feed>();
        feed->setCdescr("Test " + path);
        feed->setChost(server->url(path));
        feed->setCport(std::string("User"));
        return feed;
    }

    // A directory feed: its address is built from relay host, port and mount.
    static std::shared_ptr<Feed> relayFeed(const std::string& mount) {
        auto feed = std::make_shared<Feed>();
        feed->setCdescr("Relay " + mount);
        feed->setChost(std::string("127.0.0.1"));
        feed->setCport(std::to_string(server->port()));
        feed->setCmount(mount);
        return feed;
    }

    // Loads the screen and runs its appearance (resolution only, or the stream too).
    std::shared_ptr<FeedViewController> open(std::shared_ptr<Feed> feed, bool appear = true) {
        auto screen = std::make_shared<FeedViewController>();
        screen->setFeed(std::move(feed));
        screen->view();
        screen->viewWillAppear(false);
        if (appear)
            screen->viewDidAppear(false);
        screens.push_back(screen);
        return screen;
    }

    static bool waitForText(const FeedViewController& s, const std::string& text) {
        return runMainLoopUntil([&] { return s.playInfo->text() == text; }, kWait);
    }

    // Requests for the path since this test began.
    size_t requestsFor(const std::string& path) const {
        size_t n = 0;
        const auto all = server->requests();
        for (size_t i = requestsBefore; i < all.size(); ++i)
            n += all[i].path == path;
        return n;
    }

    static inline fixture::FixtureServer* server = nullptr;
    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::vector<std::shared_ptr<FeedViewController>> screens;
    size_t requestsBefore = 0;
};

// ---- Feed resolution through the screen ----

struct ResolutionCase {
    const char* name;
    std::optional<std::string> cid, chost, cport, cmount; // chost "@/path" = on the fixture server
    std::string address;                                  // "@/path" likewise
    std::optional<std::string> cmountAfter;
};

std::string onServer(fixture::FixtureServer& s, const std::string& t) {
    return t.rfind("@", 0) == 0 ? s.url(t.substr(1)) : t;
}

TEST_F(PlayerScreenTest, ResolvesEveryKindOfFeed) {
    const ResolutionCase cases[] = {
        {"detail, two relays: the last wins", "42", std::nullopt, std::nullopt, std::nullopt,
         "http://127.0.0.1:8002/abc", "/abc"},
        {"relay without port keeps the address", "43", std::string("@/kept"), std::nullopt, std::nullopt,
         "@/kept", "/abc"},
        {"M3U 200: last http line",
         {},
         "@/list.m3u",
         "User",
         std::nullopt,
         "http://127.0.0.1:8000/live",
         "pls"},
        {"M3U 404: the playlist address", {}, "@/gone.m3u", "User", std::nullopt, "@/gone.m3u", std::nullopt},
        {"PLS: File1, not File10",
         {},
         "@/list.pls",
         "User",
         std::nullopt,
         "http://127.0.0.1:8000/x\r",
         "pls"},
        {"PLS: ends at the second =",
         {},
         "@/sid.pls?x=1",
         "User",
         std::nullopt,
         "http://127.0.0.1/listen?sid",
         "pls"},
        {"tune-in playlist",
         {},
         "@/tune",
         "ShoutCast",
         "Station",
         "http://127.0.0.1:8000/station",
         "Station"},
        {"plain stream", {}, "@/stream.mp3", "User", std::nullopt, "@/stream.mp3", std::nullopt},
        {"directory mount without slash", {}, "h", "80", "abc", "http://h:80abc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto feed = std::make_shared<Feed>();
        feed->setCid(c.cid);
        if (c.chost)
            feed->setChost(onServer(*server, *c.chost));
        feed->setCport(c.cport);
        feed->setCmount(c.cmount);
        auto screen = open(feed, false);
        EXPECT_EQ(screen->downloadSourceField->text(), onServer(*server, c.address));
        EXPECT_EQ(feed->cmount(), c.cmountAfter);
        EXPECT_TRUE(AlertView::visibleAlerts().empty());
    }
}

TEST_F(PlayerScreenTest, DetailFillsLabelsAndPin) {
    auto feed = std::make_shared<Feed>();
    feed->setCid(std::string("42"));
    auto screen = open(feed, false);
    EXPECT_EQ(screen->feedInfo->text(), "County Fire");
    EXPECT_EQ(screen->genreLabel->text(), "Fire");
    EXPECT_EQ(screen->listenersLabel->text(), "12 LISTENERS");
    EXPECT_EQ(screen->bitrateLabel->text(), "16 KBPS");
    EXPECT_EQ(feed->clat(), std::optional<std::string>("41.5"));
    // The relay does not answer: the address is only used, the pin shows the county.
    screen->viewDidAppear(false);
    ASSERT_EQ(screen->mapView->annotations().size(), 1u);
    const auto& pin = *screen->mapView->annotations().front();
    EXPECT_EQ(pin.title(), "County Fire");
    EXPECT_EQ(pin.subtitle(), "Fire - 12 Listeners - 16 kbps");
    EXPECT_NEAR(pin.coordinate().latitude, 41.5, 1e-4);
    EXPECT_NEAR(pin.coordinate().longitude, -87.25, 1e-4);
}

// A county the directory places at "nan", 1e30 or latitude 95 is no place: the map gets no pin
// and still draws (undefined arithmetic on such numbers ends a sanitizer build).
TEST_F(PlayerScreenTest, ADetailWithoutAPlaceOnEarthGivesNoPin) {
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto feed = std::make_shared<Feed>();
        feed->setCid("5" + std::to_string(i));
        auto screen = open(feed, false);
        ASSERT_EQ(screen->feedInfo->text(), "Lying County");
        screen->viewDidAppear(false);
        EXPECT_TRUE(screen->mapView->annotations().empty());
        screen->segmentedControl->setSelectedSegmentIndex(3);
        screen->segmentValueChanged(*screen->segmentedControl);
        screen->mapView->widget()->resize(320, 200);
        EXPECT_FALSE(screen->mapView->widget()->grab().isNull());
    }
}

TEST_F(PlayerScreenTest, BrokenDetailShowsTheLoadAlert) {
    auto feed = std::make_shared<Feed>();
    feed->setCid(std::string("99"));
    open(feed, false);
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Error loading content");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"OK"});
}

// ---- The screen as loaded ----

TEST_F(PlayerScreenTest, LoadsInTheReadyStateWithItsViews) {
    platform::UserDefaults::standard().removeObject("showInfo");
    auto screen = open(userFeed("/stream.mp3"), false);
    EXPECT_TRUE(screen->viewWithAd->isHidden());
    EXPECT_EQ(screen->feedTitle->text(), "Test /stream.mp3");
    EXPECT_EQ(screen->metadataTitle->text(), "Test /stream.mp3");
    EXPECT_EQ(screen->buttonInfo->title(), "Show Info");
    EXPECT_EQ(screen->openMenuButton->currentImageName(), "openMenuLeft.png");
    EXPECT_EQ(screen->songInfo->alpha(), 0.0);
    EXPECT_EQ(screen->button->currentImageName(), "playButton.png");
    EXPECT_TRUE(screen->button->hasImage()); // the generated image is in the bundle
    EXPECT_EQ(screen->button->accessibilityLabel(), "Play");
    EXPECT_EQ(screen->playInfo->text(), "START");
    EXPECT_EQ(screen->bgimage->imageName(), "graybg-568h.png");
    EXPECT_TRUE(screen->bgimage->hasImage());
    EXPECT_TRUE(screen->clockLabelReflect->isFlippedVertically());
    EXPECT_TRUE(screen->clockLabelReflect->hasFadeMask());
    EXPECT_FALSE(screen->webView); // made when the tools panel is first shown
    EXPECT_EQ(screen->title(), "Corvane");
    ASSERT_TRUE(screen->navigationItem().rightBarButtonItem());
    EXPECT_EQ(screen->volumeSlider->subviews().size(), 1u);
    // Without a stream: no level-meter timer, no remote control.
    EXPECT_FALSE(screen->levelMeterUpdateTimer());
    EXPECT_FALSE(screen->isFirstResponder());
}

struct SkinCase {
    const char* idiom;
    const char* height;
    bool picked;
    std::string image; // empty: the picked image (no bundle name)
};

TEST_F(PlayerScreenTest, BackgroundFollowsDeviceUnlessAPictureWasPicked) {
    auto& defaults = platform::UserDefaults::standard();
    const SkinCase cases[] = {
        {"phone", "480", false, "graybg.png"},
        {"phone", "568", false, "graybg-568h.png"},
        {"pad", "1024", false, "corvaneipad.png"},
        {"pad", "1024", true, ""},
    };
    // A small PNG, stored as the skin chooser stores it (base64 text).
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const std::string png = buffer.data().toBase64().toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.idiom) + " " + c.height);
        defaults.setString("deviceIdiom", c.idiom);
        defaults.setString("screenHeight", c.height);
        if (c.picked)
            defaults.setString("pickedImage", png);
        auto screen = open(userFeed("/stream.mp3"), false);
        EXPECT_EQ(screen->bgimage->imageName(), c.image);
        EXPECT_TRUE(screen->bgimage->hasImage());
        defaults.removeObject("pickedImage");
    }
    defaults.removeObject("deviceIdiom");
    defaults.removeObject("screenHeight");
}

double luminance(QRgb c) {
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The brightest background in a strip of the left margin, where no text is drawn.
QRgb brightestMargin(const QImage& shot, int top, int bottom) {
    QRgb brightest = qRgb(0, 0, 0);
    for (int y = top; y < bottom; ++y)
        for (int x = 1; x < 6; ++x)
            if (luminance(shot.pixel(x, y)) > luminance(brightest))
                brightest = shot.pixel(x, y);
    return brightest;
}

// The player's texts keep the contrast readers need (4.5:1) on the default skin and on a
// picked one as light as a skin can be: the grey feed name at the top, the white texts below,
// and the Buy Song button's title on its plate.
TEST_F(PlayerScreenTest, TextsKeepTheirContrastOnAnySkin) {
    auto& defaults = platform::UserDefaults::standard();
    QImage white(8, 8, QImage::Format_RGB32);
    white.fill(Qt::white);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    white.save(&buffer, "PNG");
    for (bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "white picked skin" : "default skin");
        if (picked)
            defaults.setString("pickedImage", buffer.data().toBase64().toStdString());
        auto screen = open(userFeed("/stream.mp3"), false);
        // The song panel as a song's arrival shows it.
        screen->songInfo->setHidden(false);
        screen->songInfo->setAlpha(1);
        screen->buybutton->setHidden(false);
        const QImage shot = screen->view()->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb lightGray = qRgb(170, 170, 170);
        EXPECT_GE(contrast(lightGray, brightestMargin(shot, 0, 110)), 4.5);
        EXPECT_GE(contrast(qRgb(255, 255, 255), brightestMargin(shot, 112, 530)), 4.5);

        QWidget* buy = screen->buybutton->widget();
        const QPoint at = buy->mapTo(screen->view()->widget(), QPoint(3, buy->height() / 2));
        const QRgb text = buy->palette().color(QPalette::ButtonText).rgb();
        EXPECT_GE(contrast(text, shot.pixel(at)), 4.5);
        defaults.removeObject("pickedImage");
    }
}

TEST_F(PlayerScreenTest, LongFeedNameScrolls) {
    auto feed = userFeed("/stream.mp3");
    feed->setCdescr(std::string("A feed name far too long to fit on one line of the player's title view"));
    auto screen = open(feed, false);
    EXPECT_TRUE(screen->feedTitle->isScrolling());
    EXPECT_EQ(screen->feedTitle->widget()->accessibleName().toStdString(), *feed->cdescr());
    screen->feedTitle->setText("Short");
    EXPECT_FALSE(screen->feedTitle->isScrolling());
}

// ---- Play state with a real engine ----

TEST_F(PlayerScreenTest, ButtonKeepsTurningWhileLoading) {
    auto screen = open(userFeed("/silent.mp3"));
    ASSERT_EQ(screen->button->currentImageName(), "loading.png");
    // Past the end of the first turn the next one runs.
    bool turned = runMainLoopUntil([&] { return screen->button->rotationAngle() > 3.0; }, kWait);
    EXPECT_TRUE(turned);
    EXPECT_TRUE(runMainLoopUntil([&] { return screen->button->rotationAngle() < 1.0; }, kWait));
    EXPECT_TRUE(screen->button->isAnimating());
    screen->setButtonImage(std::string("stop.png"));
    EXPECT_FALSE(screen->button->isAnimating());
}

TEST_F(PlayerScreenTest, PlaysThroughLoadingToLiveAndStops) {
    auto screen = open(userFeed("/stream.mp3"), false);
    EXPECT_EQ(screen->positionLabel->text(), "0:00");
    screen->viewDidAppear(false);
    ASSERT_TRUE(delegate->streamer);
    EXPECT_EQ(screen->button->currentImageName(), "loading.png");
    EXPECT_EQ(screen->playInfo->text(), "Buffering");
    EXPECT_TRUE(screen->button->isAnimating());
    EXPECT_TRUE(screen->isFirstResponder());
    // Pressing while loading does nothing.
    screen->button->sendAction();
    EXPECT_EQ(screen->button->currentImageName(), "loading.png");

    ASSERT_TRUE(waitForText(*screen, "Streaming LIVE"));
    EXPECT_EQ(screen->button->currentImageName(), "stop.png");
    EXPECT_FALSE(screen->button->isAnimating());
    EXPECT_EQ(screen->button->accessibilityLabel(), "Stop");
    EXPECT_EQ(*delegate->feed->chost(), server->url("/stream.mp3"));
    // Meters and elapsed time follow the audio.
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return screen->leftMeter->alpha() > 0 && screen->rightMeter->alpha() > 0; }, kWait));
    EXPECT_TRUE(runMainLoopUntil([&] { return screen->positionLabel->text() != "0:00"; }, kWait));
    EXPECT_EQ(screen->positionLabel->text().substr(0, 3), "0:0");

    screen->button->sendAction(); // stop
    EXPECT_FALSE(delegate->streamer);
    EXPECT_EQ(screen->button->currentImageName(), "playButton.png");
    EXPECT_EQ(screen->playInfo->text(), "START");
    EXPECT_FALSE(screen->progressUpdateTimer());
    EXPECT_EQ(screen->leftMeter->alpha(), 0.0); // the ready state's meters
    EXPECT_EQ(screen->rightMeter->alpha(), 0.0);

    screen->button->sendAction(); // play again
    ASSERT_TRUE(delegate->streamer);
    EXPECT_EQ(screen->playInfo->text(), "Buffering");
    EXPECT_EQ(screen->positionLabel->text(), "0:00"); // not the time the last stream had reached
    EXPECT_TRUE(waitForText(*screen, "Streaming LIVE"));
}

TEST_F(PlayerScreenTest, MonoStreamMovesBothMetersWithChannelZero) {
    auto screen = open(userFeed("/mono.mp3"));
    ASSERT_TRUE(waitForText(*screen, "Streaming LIVE"));
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->leftMeter->alpha() > 0; }, kWait));
    EXPECT_EQ(delegate->streamer->numberOfChannels(), 1u);
    screen->updateLevelMeters();
    EXPECT_GT(screen->leftMeter->alpha(), 0.0);
    EXPECT_EQ(screen->rightMeter->alpha(), screen->leftMeter->alpha());
    // The meters tell screen readers their level.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(screen->leftMeter->widget());
    ASSERT_TRUE(a && a->valueInterface());
    EXPECT_NEAR(a->valueInterface()->currentValue().toDouble(), screen->leftMeter->alpha(), 1e-6);
}

TEST_F(PlayerScreenTest, SameFeedReattachesAndAnotherFeedReplacesTheStream) {
    auto first = open(relayFeed("/stream.mp3"));
    ASSERT_TRUE(waitForText(*first, "Streaming LIVE"));
    auto engine = delegate->streamer;

    auto second = open(relayFeed("/stream.mp3"));
    EXPECT_EQ(second->playInfo->text(), "Streaming LIVE");
    EXPECT_EQ(second->button->currentImageName(), "stop.png");
    EXPECT_EQ(delegate->streamer, engine);
    EXPECT_EQ(second->observedEngine(), engine);
    EXPECT_EQ(requestsFor("/stream.mp3"), 1u);

    auto third = open(relayFeed("/other.mp3"));
    EXPECT_TRUE(engine->isIdle()); // stopped before the new one started
    ASSERT_TRUE(delegate->streamer);
    EXPECT_NE(delegate->streamer, engine);
    EXPECT_TRUE(waitForText(*third, "Streaming LIVE"));
    EXPECT_EQ(requestsFor("/other.mp3"), 1u);
}

// Opening the feed that plays and going back, again and again (as from the menu's NOW PLAYING
// row): the newest screen watches the stream, the screens left before it let go and are gone.
TEST_F(PlayerScreenTest, LeftScreensOfThePlayingFeedAreReleased) {
    const int timersBefore = platform::Timer::activeCount();
    std::vector<std::weak_ptr<FeedViewController>> opened;
    for (int i = 0; i < 10; ++i) {
        auto screen = std::make_shared<FeedViewController>();
        screen->setFeed(relayFeed("/stream.mp3"));
        screen->view();
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
        if (i == 0)
            ASSERT_TRUE(waitForText(*screen, "Streaming LIVE"));
        EXPECT_EQ(screen->playInfo->text(), "Streaming LIVE");
        opened.push_back(screen);
    } // back: the navigation stack held the screen, nothing else should
    platform::runMainLoopFor(0.2);
    std::vector<std::shared_ptr<FeedViewController>> live;
    for (const auto& weak : opened)
        if (auto screen = weak.lock())
            live.push_back(screen);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], opened.back().lock());
    EXPECT_EQ(live[0]->observedEngine(), delegate->streamer);
    EXPECT_TRUE(live[0]->progressUpdateTimer());
    EXPECT_EQ(requestsFor("/stream.mp3"), 1u);
    // Clock, progress and level meter of the one screen left.
    EXPECT_EQ(platform::Timer::activeCount() - timersBefore, 3);
}

TEST_F(PlayerScreenTest, StreamEndingInFrontReturnsToStartWithoutRestart) {
    auto screen = open(userFeed("/short.mp3"));
    ASSERT_TRUE(waitForText(*screen, "Streaming LIVE"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->streamer; }, kWait));
    EXPECT_EQ(screen->playInfo->text(), "START");
    EXPECT_EQ(screen->button->currentImageName(), "playButton.png");
    platform::runMainLoopFor(0.3);
    EXPECT_FALSE(delegate->streamer);
    EXPECT_EQ(requestsFor("/short.mp3"), 1u);
    EXPECT_TRUE(AlertView::visibleAlerts().empty()); // an end is no failure
}

TEST_F(PlayerScreenTest, AStreamThatFailsInFrontSaysWhy) {
    // Nothing listens on this port: the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // A silent server is given up in a second and a half here, not the program's 30 s.
    StreamEngine::setAnswerTimeLimits(1.5, 1.5);
    struct Case {
        const char* name;
        std::string chost; // "@" stands for this test's server
        const char* message;
    };
    const Case cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(port) + "/live.mp3", "Network connection failed"},
        {"unknown host", "http://" + std::string(64, 'a') + ".invalid/live.mp3",
         "The stream's server could not be found."},
        {"silent", "@/silent.mp3", "The server did not answer."},
        {"playlist naming a local file", "@/local.pls", "The stream's address is not allowed."},
        {"not audio", "@/page.html", "No audio data found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto feed = userFeed("/x");
        feed->setChost(c.chost[0] == '@' ? server->url(c.chost.substr(1)) : c.chost);
        auto screen = open(feed);
        ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->streamer; }, kWait));
        EXPECT_EQ(screen->playInfo->text(), "START");
        const auto alerts = AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "Stream Error");
        EXPECT_EQ(alerts[0]->message(), c.message);
        EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"OK"});
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }
    StreamEngine::setAnswerTimeLimits(kAnswerHeadSeconds, kAnswerSilenceSeconds);
}

TEST_F(PlayerScreenTest, StreamEndingInBackgroundRestartsOnce) {
    auto screen = open(userFeed("/short.mp3"));
    ASSERT_TRUE(waitForText(*screen, "Streaming LIVE"));
    delegate->uiIsVisible = false;
    // The first end restarts the stream; the label then reads "Buffering" ...
    ASSERT_TRUE(runMainLoopUntil([&] { return requestsFor("/short.mp3") == 2; }, kWait));
    EXPECT_EQ(screen->playInfo->text(), "Buffering");
    // ... so the second end does not.
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->streamer; }, kWait));
    platform::runMainLoopFor(0.3);
    EXPECT_EQ(requestsFor("/short.mp3"), 2u);
    EXPECT_FALSE(delegate->streamer);
}

TEST_F(PlayerScreenTest, RemoteControlEvents) {
    using platform::media::RemoteControlEvent;
    auto screen = open(userFeed("/stream.mp3"));
    ASSERT_TRUE(waitForText(*screen, "Streaming LIVE"));
    auto& commands = platform::media::RemoteCommandCenter::shared();

    commands.post(RemoteControlEvent::pause); // delivered on the main loop to the first responder
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->streamer->isPaused(); }, kWait));
    EXPECT_EQ(screen->playInfo->text(), "START");
    commands.post(RemoteControlEvent::pause);
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->playInfo->text() == "Streaming LIVE"; }, kWait));

    auto before = delegate->streamer;
    commands.post(RemoteControlEvent::play); // always a new engine
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->streamer && delegate->streamer != before; }, kWait));
    ASSERT_TRUE(waitForText(*screen, "Streaming LIVE"));

    commands.post(RemoteControlEvent::togglePlayPause); // playing: stop
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->streamer; }, kWait));
    EXPECT_EQ(screen->playInfo->text(), "START");
    commands.post(RemoteControlEvent::togglePlayPause); // stopped: start
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->streamer != nullptr; }, kWait));
    EXPECT_TRUE(waitForText(*screen, "Streaming LIVE"));
}

// Every kind of line break goes from the address before it is played: CR and LF from a
// playlist line, and the Unicode line and paragraph separators and NEL that a pasted address
// can carry.
// Blanks around a typed address go too, also before its playlist is looked for.
TEST_F(PlayerScreenTest, LineBreaksLeaveTheAddressBeforeItPlays) {
    auto feed = userFeed("/stream.mp3");
    const std::string clean = *feed->chost();
    feed->setChost(" \t" + clean + "\r\n\u2028\u2029\u0085 ");
    auto screen = open(feed);
    EXPECT_EQ(screen->downloadSourceField->text(), clean);
    EXPECT_TRUE(waitForText(*screen, "Streaming LIVE"));
    EXPECT_EQ(requestsFor("/stream.mp3"), 1u);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());

    auto playlist = userFeed("/list.m3u");
    playlist->setChost("  " + *playlist->chost() + " ");
    auto second = open(playlist, false);
    EXPECT_EQ(second->downloadSourceField->text(), "http://127.0.0.1:8000/live");
    EXPECT_EQ(requestsFor("/list.m3u"), 1u);
}

// ---- Unusable addresses ----

TEST_F(PlayerScreenTest, UnusableAddressesGiveTheirAlerts) {
    auto bare = userFeed("/x");
    bare->setChost(std::string("http://"));
    auto screen = open(bare, false);
    screen->button->sendAction();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Feed Server Full");
    EXPECT_EQ(alerts[0]->message(), "Please go back and try again later or try another feed.");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"Dismiss"});
    EXPECT_EQ(screen->playInfo->text(), "START");
    alerts[0]->dismissWithClickedButtonIndex(0, false);

    // An empty address drops even a stream of another feed.
    auto playing = open(userFeed("/stream.mp3"));
    ASSERT_TRUE(delegate->streamer);
    auto empty = std::make_shared<Feed>();
    empty->setCport(std::string("User"));
    open(empty);
    EXPECT_FALSE(delegate->streamer);
    alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Station Not Found");
    EXPECT_EQ(alerts[0]->message(),
              "Refresh the list and try again. This station may have changed URLs or is "
              "currently not available.");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"Dismiss"});
}

// ---- Timers ----

TEST_F(PlayerScreenTest, RepeatedAppearancesKeepOneTimerOfEachKind) {
    const int before = platform::Timer::activeCount();
    auto screen = open(relayFeed("/stream.mp3"));
    for (int i = 0; i < 3; ++i) {
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
        platform::NotificationCenter::defaultCenter().post("createTimers", nullptr);
        platform::NotificationCenter::defaultCenter().post("forceUIUpdate", nullptr);
    }
    // Clock, progress and level meter.
    EXPECT_EQ(platform::Timer::activeCount() - before, 3);
    EXPECT_TRUE(screen->myTicker() && screen->progressUpdateTimer() && screen->levelMeterUpdateTimer());
    platform::NotificationCenter::defaultCenter().post("createTimersNo", nullptr);
    EXPECT_FALSE(screen->levelMeterUpdateTimer());
    EXPECT_EQ(platform::Timer::activeCount() - before, 2);
    EXPECT_TRUE(waitForText(*screen, "Streaming LIVE"));
    EXPECT_EQ(requestsFor("/stream.mp3"), 1u); // each appearance re-attached
}

// Back to the list while the stream plays: the left screen draws nothing, so it runs no timer,
// yet it keeps watching the stream; shown again, it runs them and shows the state of now at once.
TEST_F(PlayerScreenTest, LeftScreenRunsNoTimersUntilShownAgain) {
    const int before = platform::Timer::activeCount();
    std::weak_ptr<FeedViewController> weak;
    {
        auto screen = open(relayFeed("/stream.mp3"));
        ASSERT_TRUE(waitForText(*screen, "Streaming LIVE"));
        ASSERT_TRUE(runMainLoopUntil([&] { return screen->positionLabel->text() != "0:00"; }, kWait));
        weak = screen;
        screen->viewWillDisappear(false);
        screen->viewDidDisappear(false);
        screens.clear();
    }
    auto left = weak.lock();
    ASSERT_TRUE(left);
    EXPECT_EQ(platform::Timer::activeCount(), before);
    EXPECT_FALSE(left->myTicker() || left->progressUpdateTimer() || left->levelMeterUpdateTimer());
    EXPECT_EQ(left->observedEngine(), delegate->streamer);
    // The application back in front starts no level meter on a screen that is not shown.
    platform::NotificationCenter::defaultCenter().post("createTimers", nullptr);
    EXPECT_FALSE(left->levelMeterUpdateTimer());

    left->clockLabel->setText("");
    left->positionLabel->setText("");
    left->viewWillAppear(false);
    left->viewDidAppear(false);
    EXPECT_EQ(platform::Timer::activeCount() - before, 3); // clock, progress, level meter
    EXPECT_EQ(left->playInfo->text(), "Streaming LIVE");
    EXPECT_FALSE(left->clockLabel->text().empty());
    EXPECT_NE(left->positionLabel->text(), "");
    EXPECT_NE(left->positionLabel->text(), "0:00");

    // Left again; another feed takes the stream's place: the left screen lets go and is released.
    left->viewWillDisappear(false);
    left->viewDidDisappear(false);
    left.reset();
    EXPECT_FALSE(weak.expired());
    open(relayFeed("/other.mp3"));
    EXPECT_TRUE(runMainLoopUntil([&] { return weak.expired(); }, kWait));
}

TEST_F(PlayerScreenTest, ReleasedScreenStopsItsTimers) {
    const int before = platform::Timer::activeCount();
    std::weak_ptr<FeedViewController> weak;
    {
        auto screen = open(userFeed("/stream.mp3"), false);
        weak = screen;
        EXPECT_EQ(platform::Timer::activeCount() - before, 1); // the clock
        screens.clear();
    }
    EXPECT_TRUE(weak.expired()); // the clock does not hold it
    EXPECT_EQ(platform::Timer::activeCount(), before);
}

TEST_F(PlayerScreenTest, DemoEntryOpensAPlayerOnTheStream) {
    delegate->navigationController =
        std::make_shared<NavigationController>(std::make_shared<ViewController>());
    installDemoPlayerEntry();
    platform::NotificationCenter::defaultCenter().post(
        kOpenDemoFeedNotification, nullptr, {{"url", server->url("/stream.mp3")}, {"title", "Demo"}});
    auto player =
        std::dynamic_pointer_cast<FeedViewController>(delegate->navigationController->topViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->feed()->chost(), std::optional<std::string>(server->url("/stream.mp3")));
    EXPECT_EQ(player->feed()->cport(), std::optional<std::string>("User"));
}

} // namespace
