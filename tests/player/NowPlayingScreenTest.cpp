// The player screen's now-playing information in-process: stream titles from a real engine
// playing the fixture server's ICY stream into the null sink, the song lookup and artwork from the
// fixture server's music search, and the desktop's media controls read back with the real
// playerctl on a private session bus that this test starts.
#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/NowPlayingInfoCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewAnimation.h"
#include "player/FeedViewController.h"
#include "player/SongLookupLogic.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"
#include "support/fixture/MusicSearch.h"

#include "platform/foundation/NotificationCenter.h"

#include <QFile>
#include <QImage>
#include <QThreadPool>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>

using namespace platform::ui;
using platform::runMainLoopUntil;
using platform::media::NowPlayingInfoCenter;

namespace {

constexpr double kWait = 30.0; // generous: a loaded 2-core machine

// Everything in this process, and the playerctl it starts, talks to a private session bus. It
// must exist before the now-playing centre first connects, so it starts before any test.
class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            return;
        dir_ = std::make_unique<QTemporaryDir>();
        daemon_ = std::make_unique<QProcess>();
        daemon_->start("dbus-daemon", {"--session", "--nofork",
                                       "--address=unix:path=" + dir_->path() + "/bus", "--print-address=1"});
        if (daemon_->waitForReadyRead(20000)) {
            setenv("DBUS_SESSION_BUS_ADDRESS", daemon_->readLine().trimmed().constData(), 1);
            ready = true;
        }
    }
    void TearDown() override {
        if (daemon_) {
            daemon_->terminate();
            if (!daemon_->waitForFinished(10000))
                daemon_->kill();
        }
    }
    static inline bool ready = false;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> daemon_;
};
[[maybe_unused]] auto* const gBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// playerctl's answer, while the main loop keeps serving the bus.
QString playerctl(const QStringList& arguments) {
    QProcess process;
    process.start("playerctl", arguments);
    if (!process.waitForStarted(10000))
        return "<not started>";
    runMainLoopUntil([&] { return process.state() == QProcess::NotRunning; }, kWait);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool waitForPlayerctl(const QStringList& arguments, const QString& expected) {
    for (int i = 0; i < 50; ++i) {
        if (playerctl(arguments) == expected)
            return true;
        platform::runMainLoopFor(0.2);
    }
    return false;
}

const std::vector<fixture::CatalogueSong> kCatalogue = {
    {"Mara Quill", "Lanterns", "lanterns"},
    {"Mara Quill", "Dont Wake the Harbour (Live)", "harbour"},
    {"AC/DC", "Something Else", "else"},
    {"Slow Artist", "First", "first"},
    {"Slow Artist", "Second Helping", "helping"},
    {"Quick Artist", "Second", "second"},
    {"Simon & Garfunkel + Friends", "The Boxer", ""},
    {"Huge Artist", "Giant", "huge"},
    {"Big Artist", "Large", "big"},
};

std::string block(const std::string& streamTitle) {
    return "StreamTitle='" + streamTitle + "';StreamUrl='';";
}

class NowPlayingScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new fixture::FixtureServer;
        smallArtServer = new fixture::FixtureServer;
        auto search = fixture::musicSearch(kCatalogue);
        // The slow artist's answer waits until the test lets it go, so two lookups overlap.
        server->route("/search", [search](const fixture::Request& r, fixture::Connection& c) {
            if (r.query.find("term=Slow%20Artist") != std::string::npos)
                while (!releaseSlowReply && c.sleepFor(0.05)) {
                }
            search(r, c);
        });
        server->routePrefix("/artwork/", fixture::artworkImages(true));
        fixture::IcyStreamOptions options;
        options.audio = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/tone128.mp3");
        options.burstSeconds = 4;
        options.metaInterval = 4096;
        options.titleEveryBlocks = 1;
        for (int i = 0; i < 10; ++i)
            options.titles.push_back("Band - Song " + std::to_string(i));
        server->route("/titles.mp3", fixture::icyStream(options));
        // A station that names one song in its first block and nothing after: once that block is
        // handled, no block of the station's can come after a block the test hands the screen.
        options.titles = {"Band - Song 0"};
        server->route("/one-title.mp3", fixture::icyStream(options));
        smallArtServer->route("/search", fixture::musicSearch(kCatalogue));
        smallArtServer->routePrefix("/artwork/", fixture::artworkImages(false));
        ASSERT_TRUE(server->start()) << server->error();
        ASSERT_TRUE(smallArtServer->start()) << smallArtServer->error();
    }
    static void TearDownTestSuite() {
        delete server;
        delete smallArtServer;
    }

    void SetUp() override {
        releaseSlowReply = false;
        platform::UserDefaults::standard().setString("musicSearchHost", hostOf(*server));
        platform::UserDefaults::standard().setBool("showInfo", false);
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
        releaseSlowReply = true;
        if (delegate->streamer)
            delegate->streamer->stop();
        delegate->streamer.reset();
        screens.clear();
        app.reset();
        delegate.reset();
        runMainLoopUntil([] { return platform::Timer::activeCount() == 0; }, kWait);
    }

    static std::string hostOf(const fixture::FixtureServer& s) {
        return "127.0.0.1:" + std::to_string(s.port());
    }

    std::shared_ptr<FeedViewController> open(const std::string& streamPath = "", bool appear = false) {
        auto feed = std::make_shared<Feed>();
        feed->setCdescr(std::string("Test Feed"));
        feed->setChost(streamPath.empty() ? std::string() : server->url(streamPath));
        feed->setCport(std::string("User"));
        auto screen = std::make_shared<FeedViewController>();
        screen->setFeed(feed);
        screen->view();
        screen->viewWillAppear(false);
        if (appear)
            screen->viewDidAppear(false);
        screens.push_back(screen);
        return screen;
    }

    std::vector<std::string> notificationBodies() const {
        std::vector<std::string> bodies;
        for (const auto& r : app->desktopRequests())
            if (r.kind == DesktopRequest::Kind::Notification)
                bodies.push_back(r.notification.alertBody);
        return bodies;
    }

    static inline fixture::FixtureServer* server = nullptr;
    static inline fixture::FixtureServer* smallArtServer = nullptr;
    static inline std::atomic<bool> releaseSlowReply{false};
    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::unique_ptr<Application> app;
    std::vector<std::shared_ptr<FeedViewController>> screens;
    std::vector<std::string> opened;
};

// ---- the lookup ----

TEST_F(NowPlayingScreenTest, LookupSetsSongLinkArtworkAndNowPlaying) {
    struct Case {
        const char* name;
        fixture::FixtureServer** search;
        int artworkSize; // 400: the large variant; 100: the fallback
    } cases[] = {{"large artwork", &server, 400}, {"only small artwork", &smallArtServer, 100}};
    std::vector<std::string> artworkFiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standard().setString("musicSearchHost", hostOf(**c.search));
        auto screen = open();
        EXPECT_EQ(screen->albumArtView->imageName(), "");
        screen->metadataChanged(block("Mara Quill - Don't Wake the Harbour"));
        EXPECT_EQ(screen->metadataArtist->text(), "Mara Quill");
        EXPECT_EQ(screen->metadataTitle->text(), "Dont Wake the Harbour");
        ASSERT_TRUE(runMainLoopUntil([&] { return screen->albumArtView->hasImage(); }, kWait));
        const std::string host = hostOf(**c.search);
        EXPECT_EQ(screen->currentSongURL(),
                  "http://" + host + "/album/mara-quill/dont-wake-the-harbour-live?i=2");
        EXPECT_EQ(screen->albumArtView->imageSize().width, c.artworkSize);
        EXPECT_FALSE(screen->albumArtView->isHidden());

        // The desktop shows the song with the fetched picture, from a file of its own.
        const auto& info = NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
        EXPECT_EQ(info.title, "Dont Wake the Harbour");
        EXPECT_EQ(info.artist, "Mara Quill");
        EXPECT_EQ(info.artworkPath, FeedViewController::artworkFilePath());
        EXPECT_TRUE(QFile::exists(QString::fromStdString(info.artworkPath)));
        artworkFiles.push_back(info.artworkPath);

        screen->buySong();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), *screen->currentSongURL() + "&at=Kp3vXe");
    }

    // Without a matching song the button opens the artist's store link; a block that names no
    // song brings the default pictures back and keeps the song.
    auto screen = open();
    const std::string previousArtwork = FeedViewController::artworkFilePath();
    screen->metadataChanged(block("AC/DC - Thunder"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !screen->albumLookupWaiting() && screen->albumLookupsInFlight() == 0; }, kWait));
    EXPECT_EQ(screen->currentSongURL(), "");
    // The artist's store link is in the store application's own scheme, and a song link from
    // the answer may name anything: only web addresses reach the desktop.
    const size_t openedBefore = opened.size();
    EXPECT_EQ(player::storeLink(screen->currentSongURL(), screen->currentArtist(), player::musicLinkHost()),
              "itms://" + player::musicLinkHost() + "/WebObjects/MZContentLink.woa/wa/link?path=acdc&at=Kp3vXe");
    screen->buySong();
    for (const char* link : {"file:///etc/passwd?", "javascript:alert(1)//", "smb://host/share?"}) {
        screen->setCurrentSongURL(std::string(link));
        screen->buySong();
    }
    EXPECT_EQ(opened.size(), openedBefore);
    // Each refusal is said, not silent.
    EXPECT_EQ(AlertView::visibleAlerts().size(), 4u);
    for (auto& alert : AlertView::visibleAlerts()) {
        EXPECT_EQ(alert->title(), "Link Not Opened");
        alert->dismissWithClickedButtonIndex(0, false);
    }
    screen->setCurrentSongURL(std::string("HTTPS://127.0.0.1/song?i=1"));
    screen->buySong();
    ASSERT_EQ(opened.size(), openedBefore + 1);
    EXPECT_EQ(opened.back(), "HTTPS://127.0.0.1/song?i=1&at=Kp3vXe");
    screen->setCurrentSongURL(std::string());
    // A failed match keeps the artwork; only the artwork on show is kept on disk.
    EXPECT_EQ(previousArtwork, FeedViewController::artworkFilePath());
    ASSERT_EQ(artworkFiles.size(), 2u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(artworkFiles[0])));

    screen->metadataChanged(block("AMTAG_60"));
    EXPECT_EQ(screen->albumArtView->imageName(), "nowplaying.png");
    const auto& info = NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    EXPECT_EQ(info.artist, "Corvane");
    EXPECT_EQ(info.title, "Thunder");
    EXPECT_NE(info.artworkPath.find("VazorAlbumArt.png"), std::string::npos);
    EXPECT_EQ(screen->currentArtist(), "AC/DC");
}

TEST_F(NowPlayingScreenTest, ANewSongsLookupCancelsTheOneUnderWay) {
    auto screen = open();
    screen->metadataChanged(block("Slow Artist - First")); // its reply waits
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->albumLookupsInFlight() == 1; }, kWait));
    screen->metadataChanged(block("Quick Artist - Second")); // answered at once
    EXPECT_TRUE(screen->albumLookupWaiting());
    const std::string host = hostOf(*server);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !screen->albumLookupWaiting() && screen->albumLookupsInFlight() == 0; }, kWait));
    EXPECT_EQ(screen->currentSongURL(), "http://" + host + "/album/quick-artist/second?i=6");

    // The slow reply, let go now, lands nowhere.
    releaseSlowReply = true;
    platform::runMainLoopFor(0.5);
    EXPECT_EQ(screen->currentSongURL(), "http://" + host + "/album/quick-artist/second?i=6");
}

// "&" and "+" in an artist are part of the name, not a new query key or a blank: the service
// (which reads the query as web servers do) gets the whole artist and the song is found.
TEST_F(NowPlayingScreenTest, AnArtistWithQueryCharactersIsLookedUpWhole) {
    auto screen = open();
    screen->metadataChanged(block("Simon & Garfunkel + Friends - The Boxer"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !screen->albumLookupWaiting() && screen->albumLookupsInFlight() == 0; }, kWait));
    const auto link = screen->currentSongURL().value_or("");
    EXPECT_NE(link.find("/the-boxer?i=7"), std::string::npos) << link;
}

// Artwork that declares 5700 x 5700 pixels in 100 KB is refused without being decoded (both
// addresses); 1024 x 1024 artwork is shown, and written for the desktop, at 400 x 400.
TEST_F(NowPlayingScreenTest, ArtworkIsHeldAtTheSizeShownWhateverTheStoreSends) {
    auto artworkAsked = [](const std::string& path) {
        for (const auto& r : server->requests())
            if (r.path == path)
                return true;
        return false;
    };
    {
        auto screen = open();
        const std::string fileBefore = FeedViewController::artworkFilePath();
        screen->metadataChanged(block("Huge Artist - Giant"));
        ASSERT_TRUE(runMainLoopUntil([&] { return artworkAsked("/artwork/huge/100x100bb.png"); }, kWait));
        // The download and its decoding are over once no background work is left; what it sent
        // to the main thread is then queued, and handled here.
        ASSERT_TRUE(
            runMainLoopUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, kWait));
        platform::runMainLoopUntil([] { return false; }, 0.05);
        EXPECT_FALSE(screen->albumArtView->hasImage()) << screen->albumArtView->imageSize().width;
        EXPECT_EQ(FeedViewController::artworkFilePath(), fileBefore);
    }
    auto screen = open();
    screen->metadataChanged(block("Big Artist - Large"));
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->albumArtView->hasImage(); }, kWait));
    EXPECT_EQ(screen->albumArtView->imageSize().width, 400);
    EXPECT_EQ(screen->albumArtView->imageSize().height, 400);
    EXPECT_EQ(QImage(QString::fromStdString(FeedViewController::artworkFilePath())).size(), QSize(400, 400));
}

size_t entriesIn(const char* folder) {
    size_t n = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir))
            n += entry->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// A station that repeats its title in every block, with a music search that never answers: one
// lookup for the song, not one per block; a new song's lookup replaces it. Threads and
// descriptors stay where they were.
TEST_F(NowPlayingScreenTest, ARepeatedTitleStartsOneLookupAndNothingPilesUp) {
    fixture::FixtureServer silent;
    silent.route("/search", [](const fixture::Request&, fixture::Connection& c) { c.stall(); });
    ASSERT_TRUE(silent.start());
    platform::UserDefaults::standard().setString("musicSearchHost", hostOf(silent));
    auto screen = open();
    screen->metadataChanged(block("Band - Warm Up"));
    // The lookup starts once the song has stood for a moment.
    ASSERT_TRUE(runMainLoopUntil([&] { return silent.requests().size() == 1; }, kWait));
    platform::runMainLoopFor(0.2);
    const size_t threads = entriesIn("/proc/self/task");
    const size_t descriptors = entriesIn("/proc/self/fd");

    for (int i = 0; i < 300; ++i)
        screen->metadataChanged(block("Band - Warm Up"));
    platform::runMainLoopFor(0.3);
    EXPECT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(screen->albumLookupsInFlight(), 1u);

    // A title that changes in every block starts no lookup until one stands: then one, for it.
    for (int i = 0; i < 30; ++i) {
        screen->metadataChanged(block("Band" + std::to_string(i) + " - Song"));
        platform::runMainLoopFor(0.02);
    }
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto requests = silent.requests();
            return std::any_of(requests.begin(), requests.end(), [](const fixture::Request& r) {
                return r.query.find("term=Band29") != std::string::npos;
            });
        },
        kWait));
    EXPECT_EQ(silent.requests().size(), 2u);
    EXPECT_EQ(screen->albumLookupsInFlight(), 1u);
    EXPECT_EQ(screen->currentArtist(), "Band29");
    // The cancelled lookups' threads end once they see the cancel.
    EXPECT_TRUE(runMainLoopUntil([&] { return entriesIn("/proc/self/task") <= threads; }, kWait))
        << entriesIn("/proc/self/task") << " threads, " << threads << " before";
    EXPECT_TRUE(runMainLoopUntil([&] { return entriesIn("/proc/self/fd") <= descriptors; }, kWait))
        << entriesIn("/proc/self/fd") << " descriptors, " << descriptors << " before";
    platform::UserDefaults::standard().setString("musicSearchHost", hostOf(*server));
}

// A block of garbage sent over and over is logged once, and cut short.
TEST_F(NowPlayingScreenTest, ABlockIsLoggedOnceAndCutShort) {
    auto screen = open();
    const std::string garbage = "StreamTitle='" + std::string(4000, 'g') + "';";
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i)
        screen->metadataChanged(garbage);
    screen->metadataChanged(block("Band - Caf\xC3\xA9"));
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = log.find("Raw meta data = "); at != std::string::npos;
         at = log.find("Raw meta data = ", at + 1)) {
        ++lines;
        const size_t end = log.find('\n', at);
        EXPECT_LE((end == std::string::npos ? log.size() : end) - at, 250u);
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(log.find("Band - Caf\xC3\xA9"), std::string::npos);
}

// ---- the user's choices: notification or flash ----

TEST_F(NowPlayingScreenTest, NotificationOrFlashByShowInfoAndVisibility) {
    struct Case {
        bool showInfo;
        bool visible;
        const char* title;
        bool notification;
        bool flash;
    } cases[] = {
        {true, false, "Artist - Song", true, false}, {true, false, "Only A Title", false, false},
        {true, true, "Artist - Song", false, false}, {false, false, "Artist - Song", false, true},
        {false, true, "Artist - Song", false, true}, {false, true, "AMTAG_60", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + (c.showInfo ? " showInfo" : "") + (c.visible ? " visible" : ""));
        platform::UserDefaults::standard().setBool("showInfo", c.showInfo);
        delegate->uiIsVisible = c.visible;
        auto screen = open();
        app->clearDesktopRequests();
        screen->metadataChanged(block(c.title));
        const auto& requests = app->desktopRequests();
        if (c.notification) {
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[0].kind, DesktopRequest::Kind::CancelNotifications);
            EXPECT_EQ(requests[1].notification.alertBody, "Artist - Song");
            EXPECT_EQ(requests[1].notification.alertAction, "Open");
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_EQ(isAnimating(*screen->songInfo), c.flash);
        if (c.flash) {
            EXPECT_TRUE(runMainLoopUntil([&] { return screen->songInfo->alpha() == 1.0; }, kWait));
        }
        // The labels change only in front.
        const bool song = std::string(c.title) == "Artist - Song";
        EXPECT_EQ(screen->metadataTitle->text(), c.visible && song ? "Song" : "Test Feed");
    }
}

TEST_F(NowPlayingScreenTest, LabelsFollowOneAndTwoPartTitlesAndToggleInfoReturns) {
    auto screen = open();
    EXPECT_EQ(screen->feedTitle->alpha(), 0.0);
    EXPECT_TRUE(screen->buybutton->isHidden()); // no song yet: nothing to buy, even with the panel shown
    screen->metadataChanged(block("Solo Title"));
    EXPECT_TRUE(screen->metadataArtist->isHidden());
    EXPECT_TRUE(screen->buybutton->isHidden());
    EXPECT_EQ(screen->metadataTitle->frame().y, 11);
    EXPECT_TRUE(runMainLoopUntil([&] { return screen->feedTitle->alpha() == 1.0; }, kWait));
    EXPECT_TRUE(runMainLoopUntil([&] { return screen->songInfo->alpha() == 1.0; }, kWait));
    platform::runMainLoopFor(0.1); // the flash's fade-out is set up
    screen->metadataChanged(block("A - B - C - D"));
    EXPECT_EQ(screen->metadataArtist->text(), "A - B");
    EXPECT_EQ(screen->metadataTitle->text(), "C");
    EXPECT_FALSE(screen->metadataArtist->isHidden());
    EXPECT_EQ(screen->metadataTitle->frame().y, 3);

    // The switch, pressed while the panel flashes, wins over the flash.
    EXPECT_TRUE(isAnimating(*screen->songInfo));
    screen->toggleInfo();
    EXPECT_EQ(screen->buttonInfo->title(), "Hide Info");
    EXPECT_EQ(screen->openMenuButton->currentImageName(), "openMenuRight.png");
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("showInfo"));
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return screen->songInfo->alpha() == 1.0 && !isAnimating(*screen->songInfo); }, kWait));
    screen->toggleInfo();
    EXPECT_EQ(screen->buttonInfo->title(), "Show Info");
    EXPECT_EQ(screen->openMenuButton->currentImageName(), "openMenu.png");
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("showInfo"));
    EXPECT_TRUE(runMainLoopUntil([&] { return screen->songInfo->alpha() == 0.0; }, kWait));
}

// ---- blocks from the engine's thread ----

TEST_F(NowPlayingScreenTest, EngineBlocksArriveInOrderAndOnlyTheLatestWhileTheMainThreadIsBusy) {
    // In the background with the panel kept shown every song handled becomes a notification, so
    // the notifications show which blocks were handled, and in which order.
    platform::UserDefaults::standard().setBool("showInfo", true);
    delegate->uiIsVisible = false;
    // Every block the engine posts, as it posts it (on its thread).
    std::mutex mutex;
    std::vector<std::string> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    int observer = 0;
    center.addObserver(&observer, SEUpdateMetadataNotification, nullptr, [&](const platform::Notification& n) {
        std::lock_guard<std::mutex> guard(mutex);
        posted.push_back(n.value("metadata"));
    });
    auto postedCount = [&] {
        std::lock_guard<std::mutex> guard(mutex);
        return posted.size();
    };
    auto screen = open("/titles.mp3", true);
    ASSERT_TRUE(runMainLoopUntil([&] { return notificationBodies().size() >= 2; }, kWait));

    // The main thread is busy; the engine goes on delivering and must not wait for it. What
    // came meanwhile is handled once, as its latest block.
    const size_t before = notificationBodies().size();
    const size_t postedBefore = postedCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const size_t postedWhileBusy = postedCount() - postedBefore;
    ASSERT_GE(postedWhileBusy, 2u);
    platform::runMainLoopFor(0); // the queued delivery, no more
    EXPECT_LE(notificationBodies().size(), before + 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return notificationBodies().size() >= before + 4; }, kWait));
    delegate->streamer->stop();
    center.removeObserver(&observer, SEUpdateMetadataNotification, nullptr);
    platform::runMainLoopFor(0.2);

    // What was handled is what was posted, in order, with blocks left out but never one handled
    // twice or out of turn; and the last block posted is the song now.
    const auto bodies = notificationBodies();
    std::vector<std::string> postedSongs;
    for (const std::string& block : posted) {
        const size_t at = block.find("Band - Song ");
        ASSERT_NE(at, std::string::npos) << block;
        postedSongs.push_back(block.substr(at, block.find('\'', at) - at));
    }
    EXPECT_LT(bodies.size(), postedSongs.size());
    auto next = postedSongs.begin();
    for (size_t i = 0; i < bodies.size(); ++i) {
        next = std::find(next, postedSongs.end(), bodies[i]);
        ASSERT_NE(next, postedSongs.end()) << bodies[i] << " handled out of turn";
        ++next;
    }
    EXPECT_EQ("Band - " + screen->currentTitle().value_or(""), postedSongs.back());
}

// ---- the desktop's media controls ----

TEST_F(NowPlayingScreenTest, MediaControlsFollowTheEngineAndTheSong) {
    if (!PrivateSessionBus::ready || QStandardPaths::findExecutable("playerctl").isEmpty()) {
        GTEST_SKIP() << "playerctl or dbus-daemon is not installed";
    }
    ASSERT_TRUE(NowPlayingInfoCenter::defaultCenter().isPublished());
    const QStringList status = {"-p", "corvane", "status"};
    const QStringList metadata = {"-p", "corvane", "metadata", "--format",
                                  "{{title}}|{{artist}}|{{mpris:artUrl}}"};

    // The station names its song once. A paused engine goes on reading until its buffers are full,
    // and each block it reads reaches the screen, so a station that went on naming songs could
    // replace the song this test hands the screen below at any time.
    auto screen = open("/one-title.mp3", true);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return delegate->streamer && delegate->streamer->isPlaying(); }, kWait));
    EXPECT_TRUE(waitForPlayerctl(status, "Playing"));
    EXPECT_EQ(playerctl({"-p", "corvane", "metadata", "--format", "{{mpris:artUrl}}"}).isEmpty(), false);
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->currentTitle().has_value(); }, kWait));
    const QString song = playerctl(metadata);
    EXPECT_TRUE(song.startsWith("Song 0|Band|file://")) << song.toStdString();

    // A song found in the store: the desktop shows its picture from the file the player wrote.
    delegate->streamer->pause();
    EXPECT_TRUE(waitForPlayerctl(status, "Paused"));
    EXPECT_TRUE(playerctl({"-l"}).split('\n').contains("corvane"));
    screen->metadataChanged(block("Mara Quill - Lanterns"));
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->albumArtView->hasImage(); }, kWait));
    EXPECT_TRUE(waitForPlayerctl(metadata, QString::fromStdString("Lanterns|Mara Quill|file://" +
                                                                  FeedViewController::artworkFilePath())));

    delegate->streamer->pause();
    EXPECT_TRUE(waitForPlayerctl(status, "Playing"));

    // From a terminal beside the window, which keeps the window in front: play while playing
    // changes nothing (no reconnect), and stop stops for good, without the background restart.
    const auto engine = delegate->streamer;
    const auto streamRequests = [] {
        size_t n = 0;
        for (const auto& r : server->requests())
            n += r.path == "/titles.mp3";
        return n;
    };
    const size_t streamsBefore = streamRequests();
    playerctl({"-p", "corvane", "play"});
    platform::runMainLoopFor(0.5);
    EXPECT_EQ(delegate->streamer, engine);
    EXPECT_EQ(streamRequests(), streamsBefore);
    playerctl({"-p", "corvane", "stop"});
    EXPECT_TRUE(waitForPlayerctl(status, "Stopped"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !delegate->streamer && screen->playInfo->text() == "START"; }, kWait));
    platform::runMainLoopFor(0.5);
    EXPECT_FALSE(delegate->streamer);
    EXPECT_EQ(streamRequests(), streamsBefore);
    EXPECT_TRUE(playerctl({"-l"}).split('\n').contains("corvane"));
    // The player can start its stream again; nothing is there to pause.
    EXPECT_TRUE(NowPlayingInfoCenter::defaultCenter().canPlay());
    EXPECT_FALSE(NowPlayingInfoCenter::defaultCenter().canPause());
}

} // namespace
