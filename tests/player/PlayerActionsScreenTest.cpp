// The player's own actions in-process: recording against the fixture server (the real download
// through the URL-loading module), the two lists, the sheets, sharing and skins, with both stores
// in real SQLite files of a private Documents folder.
#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "core/Feed.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TerminationSignals.h"
#include "platform/ui/dialogs/ActionSheet.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/webview/WebView.h"
#include "player/FeedViewController.h"
#include "player/PlayerActionsLogic.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"

#include <QApplication>
#include <QKeyEvent>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <malloc.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace platform::ui;
using platform::runMainLoopUntil;

namespace {

constexpr double kWait = 30.0;
const size_t kEndAfter = 48 * 1024;

std::shared_ptr<const std::string> toneBytes() {
    static auto bytes = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/tone128.mp3");
    return bytes;
}

// Every row of a query on a connection of its own, as texts ("NULL" for NULL).
std::vector<std::vector<std::string>> query(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = sqlite3_column_text(st, i);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

class PlayerActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new fixture::FixtureServer;
        fixture::IcyStreamOptions live;
        live.audio = toneBytes();
        live.burstSeconds = 2;
        server->route("/live.mp3", fixture::icyStream(live));
        fixture::IcyStreamOptions ending = live;
        ending.bitRateKbps = 0;
        ending.after = fixture::IcyStreamOptions::After::End;
        ending.afterBytes = kEndAfter;
        server->route("/ends.mp3", fixture::icyStream(ending));
        fixture::IcyStreamOptions reset = ending;
        reset.after = fixture::IcyStreamOptions::After::Reset;
        server->route("/resets.mp3", fixture::icyStream(reset));
        // A SHOUTcast-style answer ("ICY 200 OK"), its head arriving in pieces.
        fixture::IcyStreamOptions icy = ending;
        icy.form = fixture::IcyStreamOptions::Form::Icy;
        icy.headSplits = {1, 3, 4, 11, 20};
        server->route("/icy.mp3", fixture::icyStream(icy));
        ASSERT_TRUE(server->start()) << server->error();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        // A private Documents folder per test: both stores start from the files the program ships.
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        delegate = std::make_shared<CorvaneAppDelegate>();
        delegate->uiIsVisible = true;
        delegate->createEditableCopyOfDatabaseIfNeeded();
        delegate->initializeDatabase();
        delegate->createEditableCopyOfDatabaseIfNeeded2();
        delegate->initializeDatabase2();
        platform::UserDefaults::standard().removeObject("pickedImage");
        store::setBusyTimeout(50); // the wait for another program is not what these tests are about
        MailComposer::setLauncher([this](const std::vector<std::string>& args) {
            mailArguments = args;
            // The mail program reads the attachment while it composes.
            for (size_t i = 0; i + 1 < args.size(); ++i)
                if (args[i] == "--attach") {
                    QFile f(QString::fromStdString(args[i + 1]));
                    if (f.open(QIODevice::ReadOnly))
                        mailAttachment = f.readAll().toStdString();
                }
            return true;
        });
    }

    void TearDown() override {
        store::setBusyTimeout(-1);
        MailComposer::setLauncher({});
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        for (auto& sheet : ActionSheet::visibleSheets())
            sheet->dismissWithClickedButtonIndex(-1, false);
        for (auto& sheet : ActivitySheet::visibleSheets())
            sheet->dismiss();
        if (delegate->streamer)
            delegate->streamer->stop();
        delegate->streamer.reset();
        nav.reset();
        screens.clear();
        delegate->faves.clear();
        delegate->bookmarks.clear();
        sqlite3_close_v2(delegate->database);
        sqlite3_close_v2(delegate->database2);
        delegate->database = delegate->database2 = nullptr;
        delegate.reset();
        runMainLoopUntil([] { return platform::Timer::activeCount() == 0; }, kWait);
    }

    static std::shared_ptr<Feed> streamFeed(const std::string& path, const std::string& name = "Test Stream") {
        auto feed = std::make_shared<Feed>();
        feed->setCdescr(name);
        feed->setChost(server->url(path));
        feed->setCport(std::string("User"));
        feed->setClisteners(std::string("12"));
        return feed;
    }

    // The screen loaded and about to appear (its address resolved); the stream is not started.
    std::shared_ptr<FeedViewController> open(std::shared_ptr<Feed> feed) {
        auto screen = std::make_shared<FeedViewController>();
        screen->setFeed(std::move(feed));
        screen->view();
        screen->viewWillAppear(false);
        screens.push_back(screen);
        return screen;
    }

    // The screen on a navigation stack that is on screen (so pushes and pops reach it).
    std::shared_ptr<FeedViewController> openOnStack(std::shared_ptr<Feed> feed) {
        auto root = std::make_shared<ViewController>();
        nav = std::make_shared<NavigationController>(root);
        nav->view();
        nav->viewWillAppear(false);
        nav->viewDidAppear(false);
        auto screen = std::make_shared<FeedViewController>();
        screen->setFeed(std::move(feed));
        nav->pushViewController(screen, false);
        EXPECT_TRUE(runMainLoopUntil([&] { return !nav->isTransitioning(); }, kWait));
        return screen;
    }

    // Both stores closed and opened again, as the next start of the program opens them.
    void reopenStores() {
        delegate->faves.clear();
        delegate->bookmarks.clear();
        sqlite3_close_v2(delegate->database);
        sqlite3_close_v2(delegate->database2);
        delegate->createEditableCopyOfDatabaseIfNeeded();
        delegate->initializeDatabase();
        delegate->createEditableCopyOfDatabaseIfNeeded2();
        delegate->initializeDatabase2();
    }

    // `count` recordings of `size` bytes each, the i-th (from 1) named i and filled with byte i,
    // then a new start, so that none of their audio is in memory.
    void makeRecordings(int count, size_t size) {
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(delegate->addRec([&](Bookmark& b) {
                b.updateSite(Bookmark::Bytes(size, uint8_t(i)));
                b.setUrl(std::string("http://127.0.0.1/live"));
                b.setText(std::to_string(i));
                b.setPos(int32_t(delegate->bookmarks.size()));
            }));
        reopenStores();
    }

    // REC, wait for at least `bytes` recorded bytes.
    static void recordAtLeast(FeedViewController& s, size_t bytes) {
        s.startConnection();
        ASSERT_TRUE(s.isRecording());
        ASSERT_TRUE(runMainLoopUntil([&] { return s.receivedData.size() >= bytes; }, kWait));
    }

    static void expectIdleLook(const FeedViewController& s) {
        EXPECT_FALSE(s.isRecording());
        EXPECT_EQ(s.recButton->title(), "REC");
        EXPECT_EQ(s.recButton->style(), BarButtonItemStyle::Bordered);
        EXPECT_EQ(s.recSaveButton->title(), "Help");
        EXPECT_FALSE(s.theConnection);
        EXPECT_TRUE(s.receivedData.empty());
    }

    static std::string recordingsFile() { return platform::documentsDirectory() + "/bm.sqlite"; }
    static std::string favesFile() { return platform::documentsDirectory() + "/favefeeds.sqlite"; }

    static std::string siteOf(const Bookmark& b) {
        const Bookmark::Audio audio = b.site();
        return audio ? std::string(audio->begin(), audio->end()) : std::string();
    }
    static std::string textOf(const Bookmark::Audio& audio) {
        return audio ? std::string(audio->begin(), audio->end()) : std::string();
    }

    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        for (auto& a : AlertView::visibleAlerts())
            titles.push_back(a->title());
        return titles;
    }

    static inline fixture::FixtureServer* server = nullptr;
    QTemporaryDir home;
    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::shared_ptr<NavigationController> nav;
    std::vector<std::shared_ptr<FeedViewController>> screens;
    std::vector<std::string> mailArguments;
    std::string mailAttachment;
};

// ---- recording ----

TEST_F(PlayerActionsTest, RecSaveStoresTheRecordingFirst) {
    auto s = open(streamFeed("/live.mp3"));
    const std::string address = s->downloadSourceField->text();
    const size_t requestsBefore = server->requests().size();

    // The recording controls are there whatever the panel; the rename bar closes with the list.
    EXPECT_FALSE(s->recordingToolbar->isHidden());
    s->tableViewRec->setHidden(false);
    s->recNameToolbar->setHidden(false);
    s->tableViewRec->setHidden(true);
    EXPECT_TRUE(s->recNameToolbar->isHidden());

    s->recName->setText("Night shift");
    recordAtLeast(*s, 16 * 1024);
    EXPECT_EQ(s->recButton->style(), BarButtonItemStyle::Done);
    EXPECT_EQ(s->recSaveButton->title(), "Save");
    s->cancelAndSave();
    expectIdleLook(*s);

    // The download was a plain GET: no metadata asked for, so the bytes are the audio alone.
    const auto requests = server->requests();
    ASSERT_GT(requests.size(), requestsBefore);
    EXPECT_EQ(requests.back().path, "/live.mp3");
    EXPECT_FALSE(requests.back().headerField("icy-metadata"));

    ASSERT_EQ(delegate->bookmarks.size(), 1u);
    const Bookmark& first = *delegate->bookmarks[0];
    const std::string site = siteOf(first);
    ASSERT_GE(site.size(), 16u * 1024);
    EXPECT_EQ(site, toneBytes()->substr(0, site.size()));
    EXPECT_EQ(first.url(), address);
    EXPECT_EQ(first.text(), "Night shift");
    EXPECT_EQ(first.pos(), 1);
    EXPECT_EQ(s->tableViewRec->rowTexts(0), std::vector<std::string>{"Night shift"});

    // A second recording without a name is named by its date and time, comes first, and is
    // highest; the typed name stays for the next one.
    EXPECT_EQ(s->recName->text(), "Night shift");
    s->recName->setText("");
    recordAtLeast(*s, 1);
    s->cancelAndSave();
    ASSERT_EQ(delegate->bookmarks.size(), 2u);
    EXPECT_FALSE(delegate->bookmarks[0]->text().value_or("").empty());
    EXPECT_NE(delegate->bookmarks[0]->text(), "Night shift");
    EXPECT_EQ(delegate->bookmarks[0]->pos(), 2);

    // What is in the file, newest first.
    const auto rows = query(recordingsFile(), "SELECT text, url, position, length(site) FROM bookmark ORDER BY position DESC");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], *delegate->bookmarks[0]->text());
    EXPECT_EQ(rows[1][0], "Night shift");
    EXPECT_EQ(rows[1][1], address);
    EXPECT_EQ(rows[1][2], "1");
    EXPECT_EQ(rows[1][3], std::to_string(site.size()));
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(PlayerActionsTest, RecRecStoresNothingAndHelpExplains) {
    auto s = open(streamFeed("/live.mp3"));
    recordAtLeast(*s, 1);
    s->startConnection();
    expectIdleLook(*s);
    EXPECT_TRUE(delegate->bookmarks.empty());
    EXPECT_TRUE(query(recordingsFile(), "SELECT pk FROM bookmark").empty());

    s->cancelAndSave();
    s->cancelAndEmail();
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"How to Record", "Nothing to Email"}));
    EXPECT_TRUE(delegate->bookmarks.empty());
}

TEST_F(PlayerActionsTest, RecWithoutAnAddressFails) {
    auto s = open(streamFeed("/live.mp3"));
    s->downloadSourceField->setText("not an address");
    s->startConnection();
    expectIdleLook(*s);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Connection Failed"});
    EXPECT_EQ(AlertView::visibleAlerts()[0]->message(), "Recording is not possible at the moment");
}

TEST_F(PlayerActionsTest, DownloadThatEndsOrFailsIsStoredWithWhatArrived) {
    {
        auto s = open(streamFeed("/ends.mp3"));
        s->recName->setText("ended");
        s->startConnection();
        ASSERT_TRUE(runMainLoopUntil([&] { return !s->isRecording(); }, kWait));
        expectIdleLook(*s);
        ASSERT_EQ(delegate->bookmarks.size(), 1u);
        EXPECT_EQ(siteOf(*delegate->bookmarks[0]), toneBytes()->substr(0, kEndAfter));
    }
    {
        auto s = open(streamFeed("/resets.mp3"));
        s->recName->setText("reset");
        s->startConnection();
        ASSERT_TRUE(runMainLoopUntil([&] { return !s->isRecording(); }, kWait));
        expectIdleLook(*s);
        ASSERT_EQ(delegate->bookmarks.size(), 2u);
        EXPECT_EQ(delegate->bookmarks[0]->text(), "reset");
        const std::string site = siteOf(*delegate->bookmarks[0]);
        EXPECT_LE(site.size(), kEndAfter);
        EXPECT_EQ(site, toneBytes()->substr(0, site.size()));
    }
    {
        // The ICY head is no part of the recording.
        auto s = open(streamFeed("/icy.mp3"));
        s->startConnection();
        ASSERT_TRUE(runMainLoopUntil([&] { return !s->isRecording(); }, kWait));
        ASSERT_EQ(delegate->bookmarks.size(), 3u);
        EXPECT_EQ(siteOf(*delegate->bookmarks[0]), toneBytes()->substr(0, kEndAfter));
    }
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(PlayerActionsTest, LeavingTheScreenSavesTheRecording) {
    auto s = openOnStack(streamFeed("/live.mp3"));
    recordAtLeast(*s, 1);
    // Something pushed on top: saved at once; back on top, the screen is idle.
    nav->pushViewController(std::make_shared<ViewController>(), false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !nav->isTransitioning(); }, kWait));
    ASSERT_EQ(delegate->bookmarks.size(), 1u);
    expectIdleLook(*s);
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !nav->isTransitioning(); }, kWait));
    s->cancelAndSave();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"How to Record"});

    // Back to the list: saved too.
    recordAtLeast(*s, 1);
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !nav->isTransitioning(); }, kWait));
    ASSERT_EQ(delegate->bookmarks.size(), 2u);
    EXPECT_EQ(delegate->bookmarks[0]->pos(), 2);
    expectIdleLook(*s);
}

// Ending the program is leaving the screen for good: SIGTERM or SIGHUP while REC runs (the window
// closing and the session ending end the main loop the same way) stores what arrived, before the
// stores close. A program of its own each time, so that the signal really ends it; the file is
// read afterwards through a connection of the test's own.
TEST_F(PlayerActionsTest, EndingTheProgramSavesTheRunningRecording) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child program runs this test again up to its statement below: it keeps the folder the
    // parent chose, so both children's recordings land in one file.
    QTemporaryDir childHome;
    ASSERT_TRUE(childHome.isValid());
    if (qEnvironmentVariableIsEmpty("CORVANE_TEST_CHILD_HOME"))
        qputenv("CORVANE_TEST_CHILD_HOME", childHome.path().toUtf8());
    const std::string file = qgetenv("CORVANE_TEST_CHILD_HOME").toStdString() + "/corvane/Documents/bm.sqlite";
    const int endings[] = {SIGTERM, SIGHUP};
    for (size_t round = 0; round < std::size(endings); ++round) {
        SCOPED_TRACE(strsignal(endings[round]));
        const auto run = [&] {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            qputenv("XDG_DATA_HOME", qgetenv("CORVANE_TEST_CHILD_HOME"));
            auto running = std::make_shared<CorvaneAppDelegate>();
            Application app(running);
            app.launch();
            if (!platform::ui::quitOnTerminationSignals())
                _exit(2);
            auto s = open(streamFeed("/live.mp3"));
            recordAtLeast(*s, 16 * 1024);
            const size_t recorded = s->receivedData.size();
            ::kill(getpid(), endings[round]);
            QCoreApplication::exec();
            std::fprintf(stderr, "recorded at least %zu, stored %zu\n", recorded, running->bookmarks.size());
            _exit(running->bookmarks.size() == round + 1 ? 0 : 1);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "recorded at least");
        const auto rows = query(file, "SELECT url, length(site) FROM bookmark ORDER BY position DESC");
        ASSERT_EQ(rows.size(), round + 1);
        EXPECT_EQ(QUrl(QString::fromStdString(rows[0][0])).path(), "/live.mp3"); // the child's own server
        EXPECT_GE(std::stoul(rows[0][1]), 16u * 1024);
    }
    qunsetenv("CORVANE_TEST_CHILD_HOME");
}

// A recording lives in memory and is stored in one piece: at its limit it stops, is stored
// whole, and the user is told.
TEST_F(PlayerActionsTest, ARecordingStopsAndIsSavedAtItsLimit) {
    const size_t limit = 48 * 1024;
    platform::UserDefaults::standard().setInteger("recordingLimitBytes", limit);
    auto s = open(streamFeed("/live.mp3"));
    s->startConnection();
    ASSERT_TRUE(s->isRecording());
    EXPECT_TRUE(runMainLoopUntil([&] { return !s->isRecording(); }, kWait));
    platform::UserDefaults::standard().removeObject("recordingLimitBytes");
    expectIdleLook(*s);
    ASSERT_EQ(delegate->bookmarks.size(), 1u);
    EXPECT_EQ(siteOf(*delegate->bookmarks[0]).size(), limit);
    EXPECT_EQ(query(recordingsFile(), "SELECT length(site) FROM bookmark"),
              std::vector<std::vector<std::string>>{{std::to_string(limit)}});
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Recording Stopped"});
}

// Why a save fails in the children below.
enum class Cause { Busy, ReadOnlyFolder, FullDisk };

// Without these capabilities even a root test process meets file permissions as a user does.
// Capabilities belong to a thread: this drops them for the calling one, which runs the stores.
void dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0) << std::strerror(errno);
}

// A tmpfs of `bytes` over dir, seen by the calling thread alone (a mount namespace of its own,
// private, so nothing shows outside). Needs the right to mount; false where it is missing.
bool mountSmallFilesystemHere(const std::string& dir, size_t bytes) {
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

// A save the store refuses (another program holds the file, its folder is read-only, the disk is
// full) is told, and the recording is kept whole, stopped, with Save in reach: once the cause is
// gone, Save stores every byte, once. Each cause in a program of its own, as permissions and
// mounts cannot be taken back; the child checks the file through a connection of its own.
TEST_F(PlayerActionsTest, AFailedSaveKeepsTheRecordingAndSaveAgainStoresIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Cause cause : {Cause::Busy, Cause::ReadOnlyFolder, Cause::FullDisk}) {
        SCOPED_TRACE(int(cause));
        const auto run = [&] {
            const std::string folder = platform::documentsDirectory();
            if (cause == Cause::FullDisk) {
                if (!mountSmallFilesystemHere(folder, 1 << 20)) {
                    std::fprintf(stderr,
                                 "kept and stored: no private mount here, the full disk was not tried\n");
                    _exit(0);
                }
                reopenStores(); // the stores' files on the small filesystem
            }
            auto s = open(streamFeed("/live.mp3"));
            s->recName->setText("kept");
            recordAtLeast(*s, 64 * 1024);
            const size_t recorded = s->receivedData.size();
            sqlite3* other = nullptr;
            const std::string filler = folder + "/filler";
            switch (cause) {
            case Cause::Busy: // another program holds the file's write lock
                ASSERT_EQ(sqlite3_open(recordingsFile().c_str(), &other), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
                break;
            case Cause::ReadOnlyFolder:
                dropCapabilities();
                ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
                break;
            case Cause::FullDisk: {
                FILE* f = std::fopen(filler.c_str(), "w");
                ASSERT_TRUE(f);
                const std::string block(4096, 'x');
                while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
                }
                std::fclose(f);
                break;
            }
            }
            s->cancelAndSave();
            // Told, stopped, kept: the look stays "Save", nothing is in the file.
            ASSERT_EQ(alertTitles(), std::vector<std::string>{"Recording Not Saved"});
            const std::string message = AlertView::visibleAlerts().front()->message();
            EXPECT_NE(message.find("bm.sqlite"), std::string::npos) << message;
            EXPECT_NE(message.find("kept: press Save"), std::string::npos) << message;
            EXPECT_TRUE(s->isRecording());
            EXPECT_FALSE(s->theConnection);
            EXPECT_EQ(s->recButton->style(), BarButtonItemStyle::Done);
            EXPECT_EQ(s->recSaveButton->title(), "Save");
            EXPECT_TRUE(delegate->bookmarks.empty());
            for (auto& alert : AlertView::visibleAlerts())
                alert->dismissWithClickedButtonIndex(0, false);

            switch (cause) {
            case Cause::Busy:
                sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(other);
                break;
            case Cause::ReadOnlyFolder:
                ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
                break;
            case Cause::FullDisk:
                ASSERT_EQ(std::remove(filler.c_str()), 0);
                break;
            }
            EXPECT_EQ(query(recordingsFile(), "SELECT count(*) FROM bookmark"),
                      std::vector<std::vector<std::string>>{{"0"}});
            s->cancelAndSave();
            expectIdleLook(*s);
            EXPECT_TRUE(alertTitles().empty());
            ASSERT_EQ(delegate->bookmarks.size(), 1u);
            EXPECT_EQ(siteOf(*delegate->bookmarks[0]), toneBytes()->substr(0, recorded));
            EXPECT_EQ(query(recordingsFile(), "SELECT text, position, length(site) FROM bookmark"),
                      (std::vector<std::vector<std::string>>{{"kept", "1", std::to_string(recorded)}}));
            std::fprintf(stderr, "kept and stored %zu bytes\n", recorded);
            std::fflush(stderr);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "kept and stored");
    }
}

// A recording whose screen goes away as its save fails is kept by the alert that says so, until
// Save Again stores it; one the limit stops is kept too; one the end of the program cannot store
// is said to be lost, and nothing suggests trying again.
TEST_F(PlayerActionsTest, ARecordingNotSavedIsKeptWhereverItStopsAndSaidLostOnlyAtTheEnd) {
    sqlite3* other = nullptr; // another program, holding the file's write lock while it lasts
    ASSERT_EQ(sqlite3_open(recordingsFile().c_str(), &other), SQLITE_OK);
    const auto hold = [&] {
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto release = [&] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); };
    const auto storedRows = [&] {
        return query(recordingsFile(), "SELECT text, length(site) FROM bookmark ORDER BY position DESC");
    };

    // Back to the list: the screen goes, the alert keeps the recording.
    auto s = openOnStack(streamFeed("/live.mp3"));
    s->recName->setText("orphan");
    recordAtLeast(*s, 16 * 1024);
    const size_t recorded = s->receivedData.size();
    hold();
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !nav->isTransitioning(); }, kWait));
    release();
    expectIdleLook(*s);
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Recording Not Saved");
    EXPECT_EQ(alerts[0]->buttonTitles(), (std::vector<std::string>{"Discard", "Save Again"}));
    EXPECT_NE(alerts[0]->message().find("\"orphan\" is kept"), std::string::npos) << alerts[0]->message();
    EXPECT_TRUE(storedRows().empty());
    alerts[0]->dismissWithClickedButtonIndex(1, false); // Save Again
    EXPECT_TRUE(alertTitles().empty());
    ASSERT_EQ(delegate->bookmarks.size(), 1u);
    EXPECT_EQ(storedRows(), (std::vector<std::vector<std::string>>{{"orphan", std::to_string(recorded)}}));

    // The limit reached: stopped and kept; Save stores all of it.
    const size_t limit = 48 * 1024;
    platform::UserDefaults::standard().setInteger("recordingLimitBytes", limit);
    auto t = open(streamFeed("/live.mp3"));
    t->recName->setText("limit");
    hold();
    t->startConnection();
    EXPECT_TRUE(runMainLoopUntil([&] { return !t->theConnection; }, kWait));
    platform::UserDefaults::standard().removeObject("recordingLimitBytes");
    release();
    EXPECT_TRUE(t->isRecording());
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Recording Not Saved"});
    EXPECT_NE(AlertView::visibleAlerts()[0]->message().find("reached"), std::string::npos);
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
    t->cancelAndSave();
    expectIdleLook(*t);
    ASSERT_EQ(delegate->bookmarks.size(), 2u);
    EXPECT_EQ(storedRows()[0], (std::vector<std::string>{"limit", std::to_string(limit)}));

    // The program ends while the file is held: nothing can keep the recording any more.
    t->recName->setText("at the end");
    recordAtLeast(*t, 1);
    hold();
    platform::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification, delegate.get());
    release();
    sqlite3_close(other);
    expectIdleLook(*t);
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Recording Lost"});
    const std::string told = AlertView::visibleAlerts()[0]->message();
    EXPECT_NE(told.find("\"at the end\""), std::string::npos) << told;
    EXPECT_NE(told.find("bm.sqlite"), std::string::npos) << told;
    EXPECT_NE(told.find("is lost"), std::string::npos) << told;
    EXPECT_EQ(told.find("try again"), std::string::npos) << told;
    EXPECT_EQ(storedRows().size(), 2u);
}

// "Add to Favorites" and a rename the store refuses say why; nothing changes.
TEST_F(PlayerActionsTest, AddToFavoritesAndRenameTheStoreRefusesAreTold) {
    auto s = open(streamFeed("/live.mp3"));
    recordAtLeast(*s, 1);
    s->cancelAndSave();
    ASSERT_EQ(delegate->bookmarks.size(), 1u);
    const std::string name = delegate->bookmarks[0]->text().value_or("");
    s->didSelectRowAtIndexPath(*s->tableViewRec, {0, 0});
    for (auto& sheet : ActionSheet::visibleSheets())
        sheet->dismissWithClickedButtonIndex(-1, false);

    sqlite3* faves = nullptr; // another program holds both files' write locks
    sqlite3* recordings = nullptr;
    ASSERT_EQ(sqlite3_open(favesFile().c_str(), &faves), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(recordingsFile().c_str(), &recordings), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(faves, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(recordings, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    s->addFave();
    s->recNameField->setText("Renamed");
    s->setRecordingName();
    sqlite3_exec(faves, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(recordings, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(faves);
    sqlite3_close(recordings);

    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Favorite Not Saved", "Recording Not Renamed"}));
    EXPECT_TRUE(delegate->faves.empty());
    EXPECT_EQ(delegate->bookmarks[0]->text(), name);
    EXPECT_EQ(query(recordingsFile(), "SELECT text FROM bookmark"), std::vector<std::vector<std::string>>{{name}});
    EXPECT_EQ(query(favesFile(), "SELECT count(*) FROM Fave"), std::vector<std::vector<std::string>>{{"0"}});
}

TEST_F(PlayerActionsTest, RenameActsOnTheTappedRecordingAfterRowsShift) {
    auto s = open(streamFeed("/live.mp3"));
    for (const char* name : {"older", "tapped"}) {
        s->recName->setText(name);
        recordAtLeast(*s, 1);
        s->cancelAndSave();
    }
    ASSERT_EQ(s->tableViewRec->rowTexts(0), (std::vector<std::string>{"tapped", "older"}));
    ASSERT_TRUE(s->tableViewRec->tapRowAtIndexPath({0, 0}));
    auto sheets = ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->tag(), 2);
    EXPECT_EQ(sheets[0]->buttonTitles(),
              (std::vector<std::string>{"Share by Email", "Play Recording", "Edit Name", "Cancel"}));
    EXPECT_EQ(s->recIndex, 0);
    EXPECT_EQ(textOf(s->audioData), siteOf(*delegate->bookmarks[0]));
    sheets[0]->dismissWithClickedButtonIndex(2, false); // Edit Name
    EXPECT_FALSE(s->recNameToolbar->isHidden());
    EXPECT_EQ(s->recNameField->text(), "tapped");

    // A recording saved while the bar is open goes first and shifts the rows.
    s->recName->setText("newest");
    recordAtLeast(*s, 1);
    s->cancelAndSave();
    s->recNameField->setText("renamed");
    EXPECT_TRUE(s->recNameField->pressReturn()); // Return in the field renames, as Rename does
    EXPECT_TRUE(s->recNameToolbar->isHidden());
    EXPECT_EQ(s->tableViewRec->rowTexts(0), (std::vector<std::string>{"newest", "renamed", "older"}));
    EXPECT_EQ(delegate->bookmarks[1]->pos(), 2);
    const auto rows = query(recordingsFile(), "SELECT text, position FROM bookmark ORDER BY position DESC");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"renamed", "2"}));

    // Cancel leaves the name; a deleted recording is renamed nowhere.
    ASSERT_TRUE(s->tableViewRec->tapRowAtIndexPath({0, 2}));
    ActionSheet::visibleSheets()[0]->dismissWithClickedButtonIndex(2, false);
    s->recNameField->setText("ignored");
    s->cancelRecordingName();
    EXPECT_EQ(delegate->bookmarks[2]->text(), "older");
    ASSERT_TRUE(s->tableViewRec->tapRowAtIndexPath({0, 2}));
    ActionSheet::visibleSheets()[0]->dismissWithClickedButtonIndex(3, false); // Cancel
    EXPECT_EQ(s->recIndex, 2);
    s->commitEditingStyle(*s->tableViewRec, TableViewCellEditingStyle::Delete, {0, 2});
    s->recNameField->setText("nowhere");
    s->setRecordingName();
    EXPECT_EQ(s->tableViewRec->rowTexts(0), (std::vector<std::string>{"newest", "renamed"}));
}

// The keyboard in the recordings panel: Tab goes from the tool buttons into the list and on out
// of it (never round the tool buttons and back); the rename bar lies above the rows, not over
// one; after Return or Cancel the renamed row has the focus, not the hidden page under the list.
TEST_F(PlayerActionsTest, TheRecordingsPanelKeepsTheKeyboardOnWhatShows) {
    auto s = openOnStack(streamFeed("/live.mp3"));
    QWidget* window = nav->view()->widget();
    window->resize(320, 568);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->isActiveWindow(); }, kWait));
    for (const char* name : {"older", "tapped"}) {
        s->recName->setText(name);
        recordAtLeast(*s, 1);
        s->cancelAndSave();
    }
    s->segmentedControl->selectSegment(4);
    s->recordButton->sendAction();
    ASSERT_FALSE(s->tableViewRec->isHidden());
    ASSERT_TRUE(runMainLoopUntil([&] { return s->tableViewRec->focusRowAtIndexPath({0, 0}); }, kWait));
    ASSERT_TRUE(runMainLoopUntil([&] { return s->tableViewRec->indexPathForFocusedRow().has_value(); }, kWait));

    // Tab pressed, from the first row: out past the second row and the tool buttons to the rest
    // of the screen.
    std::vector<std::string> walked;
    bool reachedPlay = false;
    for (int i = 0; i < 40 && !reachedPlay; ++i) {
        QWidget* from = QApplication::focusWidget();
        ASSERT_TRUE(from) << ::testing::PrintToString(walked);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(from, &tab);
        QWidget* at = QApplication::focusWidget();
        walked.push_back(at ? at->accessibleName().toStdString() : "(none)");
        reachedPlay = at == s->button->widget();
    }
    EXPECT_TRUE(reachedPlay) << ::testing::PrintToString(walked);
    auto next = [](QWidget* from) -> QWidget* {
        for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy())
                return w;
        return nullptr;
    };
    // The tool buttons above the list come before its rows.
    QWidget* at = next(s->recordButton->widget());
    ASSERT_TRUE(at);
    EXPECT_TRUE(s->tableViewRec->widget()->isAncestorOf(at) || at == s->tableViewRec->widget())
        << at->accessibleName().toStdString();

    auto rect = [&](View& v) {
        QWidget* w = v.widget();
        return QRect(w->mapTo(s->view()->widget(), QPoint(0, 0)), w->size());
    };
    const QRect listAlone = rect(*s->tableViewRec);
    for (bool cancel : {false, true}) {
        ASSERT_TRUE(s->tableViewRec->tapRowAtIndexPath({0, 1}));
        ActionSheet::visibleSheets()[0]->dismissWithClickedButtonIndex(2, false); // Edit Name
        ASSERT_FALSE(s->recNameToolbar->isHidden());
        EXPECT_FALSE(rect(*s->recNameToolbar).intersects(rect(*s->tableViewRec))) << "the rename bar covers rows";
        EXPECT_TRUE(listAlone.contains(rect(*s->recNameToolbar)));
        s->recNameField->setText(cancel ? "ignored" : "renamed");
        if (cancel)
            s->cancelRecordingName();
        else
            s->recNameField->pressReturn(); // Return in the field
        EXPECT_TRUE(s->recNameToolbar->isHidden());
        EXPECT_EQ(rect(*s->tableViewRec), listAlone);
        ASSERT_TRUE(runMainLoopUntil([&] { return s->tableViewRec->indexPathForFocusedRow().has_value(); }, kWait))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        EXPECT_EQ(s->tableViewRec->indexPathForFocusedRow()->row, 1);
        EXPECT_EQ(s->tableViewRec->rowTexts(0)[1], "renamed");
    }
}

TEST_F(PlayerActionsTest, EmailSavesAndHandsTheRecordingToTheMailProgram) {
    auto s = open(streamFeed("/live.mp3"));
    recordAtLeast(*s, 4096);
    s->cancelAndEmail();
    expectIdleLook(*s);
    ASSERT_EQ(delegate->bookmarks.size(), 1u);
    const std::string site = siteOf(*delegate->bookmarks[0]);
    EXPECT_EQ(mailAttachment, site);
    auto arg = [&](const std::string& option) {
        for (size_t i = 0; i + 1 < mailArguments.size(); ++i)
            if (mailArguments[i] == option)
                return mailArguments[i + 1];
        return std::string("(none)");
    };
    EXPECT_EQ(arg("--subject"), "Corvane Recording");
    EXPECT_EQ(arg("--body"), player::recordingMailBody());
    EXPECT_TRUE(QString::fromStdString(arg("--attach")).endsWith("/Corvane.mp3"));

    // Mailing a saved recording from its sheet.
    mailArguments.clear();
    mailAttachment.clear();
    ASSERT_TRUE(s->tableViewRec->tapRowAtIndexPath({0, 0}));
    ActionSheet::visibleSheets()[0]->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(mailAttachment, site);
}

TEST_F(PlayerActionsTest, PlayRecordingStopsTheStreamAndPlaysTheFile) {
    auto s = open(streamFeed("/live.mp3"));
    s->viewDidAppear(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return s->playInfo->text() == "Streaming LIVE"; }, kWait));
    recordAtLeast(*s, 1024);
    s->cancelAndSave();
    ASSERT_TRUE(s->tableViewRec->tapRowAtIndexPath({0, 0}));
    ActionSheet::visibleSheets()[0]->dismissWithClickedButtonIndex(1, false);
    EXPECT_FALSE(delegate->streamer);
    EXPECT_EQ(s->playInfo->text(), "START");
    const std::string path = platform::documentsDirectory() + "/Recording.mp3";
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), siteOf(*delegate->bookmarks[0]));
    EXPECT_NE(s->webView2->requestedURL().find("Recording.mp3"), std::string::npos);
    EXPECT_TRUE(s->webView2->isHidden());
    // The hidden view really plays it.
    std::string state;
    const bool playing = runMainLoopUntil(
        [&] {
            s->webView2->evaluateJavaScript("(function(){var m=document.querySelector('video,audio');"
                                            "return m ? String(!m.paused && m.currentTime > 0) : 'none';})()",
                                            [&](const std::string& r) { state = r; });
            platform::runMainLoopUntil([] { return false; }, 0.2);
            return state == "true";
        },
        kWait);
    EXPECT_TRUE(playing) << state;
}

// Bytes the allocator has handed out and not got back: the program's heap, threads included.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Tapping ten long recordings one after another leaves memory where it was: the sheet shares the
// row's one buffer for its mail and play, and the buffer goes when the sheet closes, whatever
// was chosen.
TEST_F(PlayerActionsTest, TappingEveryRecordingInTurnKeepsNoneOfTheirAudio) {
    const size_t size = 8 << 20;
    const int count = 10;
    makeRecordings(count, size);
    auto s = open(streamFeed("/live.mp3"));
    sqlite3_int64 current = 0, highest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 1);
    const size_t before = heapInUse();
    for (int row = 0; row < count; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(s->tableViewRec->tapRowAtIndexPath({0, row}));
        ASSERT_TRUE(s->audioData);
        EXPECT_EQ(s->audioData->size(), size);
        EXPECT_EQ(s->audioData->front(), uint8_t(count - row));
        EXPECT_EQ(s->audioData.get(), delegate->bookmarks[size_t(row)]->site().get()) << "held twice";
        const std::weak_ptr<const Bookmark::Bytes> audio = s->audioData;
        const int choice = row % 3 == 0 ? 3 : row % 3 == 1 ? 0 : 2; // Cancel, Share by Email, Edit Name
        ActionSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(choice, false);
        if (choice == 0) {
            EXPECT_EQ(mailAttachment.size(), size);
            std::string().swap(mailAttachment);
        }
        if (choice == 2)
            s->cancelRecordingName();
        EXPECT_FALSE(s->audioData);
        EXPECT_TRUE(audio.expired()) << "the audio stayed in memory";
        for (const auto& recording : delegate->bookmarks)
            EXPECT_FALSE(recording->holdsSite());
    }
    const auto grown = ptrdiff_t(heapInUse()) - ptrdiff_t(before);
    EXPECT_LT(grown, ptrdiff_t(size)) << "the heap grew by " << grown << " bytes";
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0);
    EXPECT_LT(highest, sqlite3_int64(size)) << "SQLite held a whole recording";
    EXPECT_EQ(s->recIndex, count - 1); // the last one tapped stays the tapped one
}

// Deleting or renaming one of many long recordings writes only the rows whose position or name
// changed, without the program reading or binding anyone's audio; every recording's audio is
// still its own in the file.
TEST_F(PlayerActionsTest, DeletingOrRenamingARecordingLeavesTheAudioWhereItIs) {
    const size_t size = 4 << 20;
    const int count = 10;
    makeRecordings(count, size);
    auto s = open(streamFeed("/live.mp3"));
    struct Case {
        const char* what;
        int row;
        int changes; // rows the store changed: the delete and the rows that moved, or the rename
    };
    for (const Case& c :
         {Case{"delete the third oldest", 7, 1 + 7}, Case{"delete the newest", 0, 1}, Case{"rename", 4, 1}}) {
        SCOPED_TRACE(c.what);
        const bool rename = std::string(c.what) == "rename";
        if (rename) {
            ASSERT_TRUE(s->tableViewRec->tapRowAtIndexPath({0, c.row}));
            ActionSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(2, false); // Edit Name
            s->recNameField->setText("renamed");
        }
        const int changesBefore = sqlite3_total_changes(delegate->database2);
        if (rename)
            s->setRecordingName();
        else
            s->commitEditingStyle(*s->tableViewRec, TableViewCellEditingStyle::Delete, {0, c.row});
        EXPECT_EQ(sqlite3_total_changes(delegate->database2) - changesBefore, c.changes);
        for (const auto& recording : delegate->bookmarks)
            EXPECT_FALSE(recording->holdsSite());
    }
    EXPECT_TRUE(alertTitles().empty());
    // The file, through a connection of its own: positions n..1 in list order, each row's audio
    // its own from first byte to last.
    const std::vector<std::string> names = s->tableViewRec->rowTexts(0);
    EXPECT_EQ(names, (std::vector<std::string>{"9", "8", "7", "6", "renamed", "4", "2", "1"}));
    const auto rows =
        query(recordingsFile(), "SELECT text, position, length(site), hex(substr(site, 1, 1)), "
                                "hex(substr(site, -1, 1)) FROM bookmark ORDER BY position DESC");
    ASSERT_EQ(rows.size(), names.size());
    const std::vector<int> fills{9, 8, 7, 6, 5, 4, 2, 1};
    for (size_t i = 0; i < rows.size(); ++i) {
        char fill[3];
        std::snprintf(fill, sizeof fill, "%02X", fills[i]);
        EXPECT_EQ(rows[i], (std::vector<std::string>{names[i], std::to_string(rows.size() - i),
                                                     std::to_string(size), fill, fill}));
    }
    reopenStores(); // the next start shows the same list
    auto later = open(streamFeed("/live.mp3"));
    EXPECT_EQ(later->tableViewRec->rowTexts(0), names);
}

// ---- favourites ----

TEST_F(PlayerActionsTest, AddFaveStoresEmptyTextsAndGoesLast) {
    auto feed = streamFeed("/live.mp3", "County Fire");
    feed->setCgenre(std::string("Fire"));
    feed->setCbitrate(std::string("16"));
    auto s = open(feed);
    const size_t before = delegate->faves.size();
    s->showActionSheet();
    auto sheets = ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->tag(), 1);
    EXPECT_EQ(sheets[0]->buttonTitles(),
              (std::vector<std::string>{"Add to Favorites", "Share Station Info", "Pick New Skin", "Default Skin",
                                        "Background Mode", "Instructions", "Cancel"}));
    sheets[0]->dismissWithClickedButtonIndex(0, false);
    s->addFave(); // twice: two rows
    ASSERT_EQ(delegate->faves.size(), before + 2);
    const Fave& added = *delegate->faves.back();
    EXPECT_EQ(added.pos(), int(before + 2));
    EXPECT_EQ(added.cdescr(), "County Fire");
    EXPECT_EQ(added.cmount(), "");
    EXPECT_EQ(s->tableView->rowTexts(0).back(), "County Fire");
    const auto rows = query(favesFile(), "SELECT descr, id, mount, lat, lon, port, listeners, pos FROM Fave "
                                         "ORDER BY pos DESC LIMIT 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"County Fire", "", "", "", "", "User", "12",
                                                 std::to_string(before + 2)}));

    // Without a listener count nothing is stored.
    feed->setClisteners(std::nullopt);
    s->addFave();
    EXPECT_EQ(delegate->faves.size(), before + 2);

    // A player opened later lists them from the start.
    auto later = open(streamFeed("/live.mp3"));
    EXPECT_EQ(later->tableView->rowTexts(0).size(), before + 2);
}

TEST_F(PlayerActionsTest, DeletingRenumbersBothLists) {
    auto s = open(streamFeed("/live.mp3"));
    ASSERT_TRUE(delegate->faves.empty()); // the shipped file has none
    for (const char* name : {"A", "B", "C"}) {
        s->feed()->setCdescr(std::string(name));
        s->addFave();
    }
    s->commitEditingStyle(*s->tableView, TableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_EQ(s->tableView->rowTexts(0), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(delegate->faves[0]->pos(), 1);
    EXPECT_EQ(delegate->faves[1]->pos(), 2);
    const auto faveRows = query(favesFile(), "SELECT descr, pos FROM Fave ORDER BY pos");
    EXPECT_EQ(faveRows, (std::vector<std::vector<std::string>>{{"B", "1"}, {"C", "2"}}));

    for (const char* name : {"1", "2", "3"}) {
        s->recName->setText(name);
        recordAtLeast(*s, 1);
        s->cancelAndSave();
    }
    s->commitEditingStyle(*s->tableViewRec, TableViewCellEditingStyle::Delete, {0, 1});
    EXPECT_EQ(s->tableViewRec->rowTexts(0), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(query(recordingsFile(), "SELECT text, position FROM bookmark ORDER BY position DESC"),
              (std::vector<std::vector<std::string>>{{"3", "2"}, {"1", "1"}}));
    // The only one left of the favourites.
    s->commitEditingStyle(*s->tableView, TableViewCellEditingStyle::Delete, {0, 0});
    s->commitEditingStyle(*s->tableView, TableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_TRUE(s->tableView->rowTexts(0).empty());
    EXPECT_EQ(s->tableView->numberOfSections(), 1);
}

TEST_F(PlayerActionsTest, RowHeightsFollowTheirTexts) {
    auto s = open(streamFeed("/live.mp3"));
    s->feed()->setCdescr(std::string("Short"));
    s->addFave();
    s->feed()->setCdescr(std::string(
        "A very long favourite name that surely wraps onto several lines in the player's narrow panel"));
    s->addFave();
    s->recName->setText("");
    const double shortHeight = s->heightForRowAtIndexPath(*s->tableView, {0, 0});
    const double longHeight = s->heightForRowAtIndexPath(*s->tableView, {0, 1});
    EXPECT_GT(shortHeight, 20);
    EXPECT_GT(longHeight, 2 * (shortHeight - 20) + 20 - 1);
    // A recording without a name is 20 high.
    std::shared_ptr<Bookmark> unnamed = delegate->addRec();
    unnamed->setText(std::string());
    EXPECT_DOUBLE_EQ(s->heightForRowAtIndexPath(*s->tableViewRec, {0, 0}), 20);
}

TEST_F(PlayerActionsTest, FavouriteTapReplacesThePlayer) {
    auto s = openOnStack(streamFeed("/live.mp3", "First"));
    auto favourite = streamFeed("/live.mp3", "Second");
    favourite->setCgenre(std::string("Fire"));
    s->setFeed(favourite);
    s->addFave();
    const size_t depth = nav->viewControllers().size();
    ASSERT_TRUE(s->tableView->tapRowAtIndexPath({0, 0}));
    ASSERT_TRUE(runMainLoopUntil([&] { return !nav->isTransitioning(); }, kWait));
    EXPECT_EQ(nav->viewControllers().size(), depth);
    auto top = std::dynamic_pointer_cast<FeedViewController>(nav->topViewController());
    ASSERT_TRUE(top);
    EXPECT_NE(top, s);
    EXPECT_EQ(top->feed()->cdescr(), "Second");
    EXPECT_EQ(top->feed()->cgenre(), "Fire");
    EXPECT_EQ(top->feed()->chost(), favourite->chost());
}

// ---- sharing ----

TEST_F(PlayerActionsTest, ShareStationInfoAsksTheFiveItemsWithBothCounters) {
    auto s = open(streamFeed("/live.mp3", "County Fire"));
    s->showActionSheet();
    ActionSheet::visibleSheets()[0]->dismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("shareText"), "#NowPlaying County Fire");
    auto sheets = ActivitySheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->placeholders(),
              (std::vector<ActivityItem>{ActivityItem::text(""), ActivityItem::text(""), ActivityItem::url(""),
                                         ActivityItem::image(), ActivityItem::text("")}));
    EXPECT_EQ(sheets[0]->activityTypes(),
              (std::vector<ActivityType>{ActivityType::Mail, ActivityType::PostToTwitter,
                                         ActivityType::CopyToPasteboard}));

    const std::string urlText = s->downloadSourceField->text();
    const auto mail = sheets[0]->performActivity(ActivityType::Mail);
    ASSERT_EQ(mail.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mail[i], player::activityItem(ActivityType::Mail, i, "County Fire", urlText,
                                                 "#NowPlaying County Fire"));
    EXPECT_TRUE(ActivitySheet::visibleSheets().empty());
    EXPECT_NE(mailArguments.size(), 0u);

    // A second sheet starts both counters again.
    for (ActivityType type : {ActivityType::PostToTwitter, ActivityType::CopyToPasteboard}) {
        s->shareStationInfo();
        auto sheet = ActivitySheet::visibleSheets().back();
        EXPECT_EQ(sheet->placeholders()[3], ActivityItem::image());
        const auto items = sheet->performActivity(type);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(items[i], player::activityItem(type, i, "County Fire", urlText, "#NowPlaying County Fire"));
    }
    EXPECT_EQ(Pasteboard::generalPasteboard().string(),
              "#NowPlaying County Fire " + player::freeEditionStorePage());
}

TEST_F(PlayerActionsTest, ShareSheetAndInstructions) {
    auto s = open(streamFeed("/live.mp3", "County Fire"));
    s->showShareActionSheet();
    auto sheet = ActionSheet::visibleSheets().at(0);
    EXPECT_EQ(sheet->title(), "Share Station Info");
    EXPECT_EQ(sheet->tag(), 3);
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"Share by Email", "Share By Twitter",
                                                               "Copy Station Info to Clipboard", "Cancel"}));
    sheet->dismissWithClickedButtonIndex(2, false);
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), player::clipboardText("County Fire"));

    s->showActionSheet();
    ActionSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(5, false);
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Instructions"});
    EXPECT_EQ(AlertView::visibleAlerts()[0]->message(), player::instructionsMessage());
    EXPECT_EQ(AlertView::visibleAlerts()[0]->buttonTitles(), std::vector<std::string>{"OK"});
}

// Addresses from a directory or a server reach the desktop only as web pages; what cannot be
// opened, or has no program on this desktop, is said in an alert.
TEST_F(PlayerActionsTest, BackgroundModeHandsOnlyWebPagesToTheDesktopAndSaysWhatItCannotDo) {
    Application app(delegate);
    std::vector<std::string> opened;
    bool desktopHasPrograms = true;
    app.setOpenURLHandler([&](const std::string& url) {
        if (desktopHasPrograms)
            opened.push_back(url);
        return desktopHasPrograms;
    });
    const struct {
        const char* host;
        const char* port;
        const char* mount;
        bool opens;
    } cases[] = {
        {"file:///etc/passwd", "ShoutCast", "/", false},
        {"smb://host/share/list.pls", "8000", "pls", false},
        {"/usr/share/applications/evil.desktop", "ShoutCast", "/", false},
        {"javascript:alert(1)", "ShoutCast", "/", false},
        {"http://127.0.0.1:9/list.pls", "8000", "pls", true},
    };
    for (const auto& c : cases) {
        auto feed = streamFeed("/live.mp3");
        feed->setChost(std::string(c.host));
        feed->setCport(std::string(c.port));
        feed->setCmount(std::string(c.mount));
        auto s = open(feed);
        opened.clear();
        s->showActionSheet();
        ActionSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(4, false); // Background Mode
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.host} : std::vector<std::string>{}) << c.host;
        EXPECT_EQ(alertTitles(), c.opens ? std::vector<std::string>{} : std::vector<std::string>{"Link Not Opened"})
            << c.host;
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }

    // A desktop without a browser or a mail program: each action says what is missing.
    desktopHasPrograms = false;
    auto s = open(streamFeed("/live.mp3", "County Fire"));
    const struct {
        const char* what;
        std::function<void()> act;
        const char* title;
    } missing[] = {
        {"Background Mode", [&] { s->showActionSheet(); ActionSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(4, false); }, "Cannot Open Link"},
        {"Chat", [&] { s->openChat(); }, "Cannot Open Link"},
        {"Codes", [&] { s->showQuillfen(); }, "Cannot Open Link"},
        {"Share by Email", [&] { s->showShareActionSheet(); ActionSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(0, false); }, "Cannot Send Mail"},
        {"Share By Twitter", [&] { s->showShareActionSheet(); ActionSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(1, false); }, "Cannot Open Link"},
    };
    for (const auto& m : missing) {
        m.act();
        EXPECT_EQ(alertTitles(), std::vector<std::string>{m.title}) << m.what;
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }
    // The mail program fails to take a recording.
    MailComposer::setLauncher([](const std::vector<std::string>&) { return false; });
    recordAtLeast(*s, 1024);
    s->cancelAndEmail();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Cannot Send Mail"});
    for (auto& alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    // No mail program at all: the recording is kept, and the Email button says why no mail came.
    MailComposer::setLauncher({});
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    recordAtLeast(*s, 1024);
    const size_t kept = delegate->bookmarks.size();
    s->cancelAndEmail();
    qputenv("PATH", path);
    EXPECT_EQ(delegate->bookmarks.size(), kept + 1);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Cannot Send Mail"});
}

// ---- skins ----

TEST_F(PlayerActionsTest, PickedImageIsStoredAtTheScreensSize) {
    auto& defaults = platform::UserDefaults::standard();
    QTemporaryDir pictures;
    const QString photo = pictures.filePath("photo.png");
    QImage wide(200, 50, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(photo));
    QFile notImage(pictures.filePath("notes.png"));
    ASSERT_TRUE(notImage.open(QIODevice::WriteOnly));
    notImage.write("not a picture");
    notImage.close();

    for (const auto& [height, skin] : {std::pair{568, "graybg-568h.png"}, std::pair{480, "graybg.png"}}) {
        defaults.setInteger("screenHeight", height);
        auto s = open(streamFeed("/live.mp3"));
        s->grabImage();
        ASSERT_TRUE(s->imgPicker);
        EXPECT_FALSE(s->imgPicker->pickFile(pictures.filePath("notes.png").toStdString()));
        EXPECT_FALSE(defaults.hasKey("pickedImage"));
        ASSERT_TRUE(s->imgPicker->pickFile(photo.toStdString()));
        EXPECT_FALSE(s->imgPicker->isPresented());
        const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(defaults.stringForKey("pickedImage")));
        QImage stored;
        ASSERT_TRUE(stored.loadFromData(png, "PNG"));
        EXPECT_EQ(stored.size(), QSize(320, height)); // stretched, not cropped
        EXPECT_EQ(QColor(stored.pixel(0, 0)), QColor(Qt::red));
        EXPECT_EQ(QColor(stored.pixel(319, height - 1)), QColor(Qt::red));

        // A screen opened later shows it; "Default Skin" removes it.
        auto later = open(streamFeed("/live.mp3"));
        EXPECT_EQ(later->bgimage->imageSize().width, 320);
        EXPECT_EQ(later->bgimage->imageSize().height, height);
        later->deleteImage();
        EXPECT_FALSE(defaults.hasKey("pickedImage"));
        EXPECT_EQ(later->bgimage->imageName(), skin);
    }
    defaults.removeObject("screenHeight");
}

} // namespace
