// The delegate as the program runs it: real start-up against database files in a private
// Documents folder, the life cycle driven through the application object, and engine alerts
// posted from another thread.
#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "core/MainInterface.h"
#include "engine/StreamEngine.h"
#include "platform/audio/AudioSink.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AdNetworkClient.h"
#include "platform/ui/AdNetworkRegistration.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/FatalErrorDialog.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RatingPrompt.h"
#include "platform/ui/TerminationSignals.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include "platform/foundation/Assert.h"
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <thread>

using namespace platform::ui;
using E = LifecycleEvent;

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
        platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
        platform::setCurrentThreadName("test main");
        // The rating question would be one more alert on screen; it has tests of its own.
        platform::UserDefaults::standard().setBool("ratingDeclined", true);

        delegate = std::make_shared<CorvaneAppDelegate>();
        loadMainInterface(*delegate);
        app = std::make_unique<Application>(delegate);
        for (const char* name : {"createTimersNo", "createTimers", "forceUIUpdate"})
            platform::NotificationCenter::defaultCenter().addObserver(
                this, name, delegate.get(),
                [this](const platform::Notification& n) { posted.push_back(n.name); });
        ASSERT_TRUE(app->launch());
        app->handleLifecycleEvent(E::Active);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        app.reset();
        delegate.reset();
        platform::UserDefaults::resetStandard();
    }

    // Posts an engine alert from another thread, as the stream thread does.
    void postEngineAlert(const std::string& title, const std::string& message) {
        std::thread([&] {
            platform::NotificationCenter::defaultCenter().post(SEPresentAlertWithTitleNotification, nullptr,
                                                               {{"title", title}, {"message", message}});
        }).join();
    }
    size_t notificationCount() const {
        size_t n = 0;
        for (const auto& r : app->desktopRequests())
            n += r.kind == DesktopRequest::Kind::Notification;
        return n;
    }
    // Runs the main loop until an alert or a notification has appeared, then a little longer
    // so that a second one would be seen too.
    void runUntilPresented() {
        platform::runMainLoopUntil(
            [&] { return !AlertView::visibleAlerts().empty() || notificationCount() > 0; }, 10.0);
        platform::runMainLoopFor(0.05);
    }

    QTemporaryDir dir;
    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::unique_ptr<Application> app;
    std::vector<std::string> posted;
};

} // namespace

TEST_F(AppDelegateTest, StartUpPreparesStoresAndShowsTheMenu) {
    const std::string docs = platform::documentsDirectory();
    EXPECT_TRUE(platform::fileExists(docs + "/favefeeds.sqlite"));
    EXPECT_TRUE(platform::fileExists(docs + "/bm.sqlite"));
    EXPECT_NE(delegate->database, nullptr);
    EXPECT_NE(delegate->database2, nullptr);
    EXPECT_TRUE(delegate->uiIsVisible);
    EXPECT_EQ(platform::currentThreadName(), "Main Thread");
    EXPECT_TRUE(app->isIdleTimerDisabled());

    EXPECT_EQ(AdNetworkClient::shared().siteIdentifier(), "d3a1f07b5e9c4b2a8f6e1d0c7b3a5e91");
    EXPECT_EQ(AdNetworkClient::shared().city(), "San Francisco");
    EXPECT_EQ(AdNetworkRegistration::sharedRegistration().appKey(), "a7c2e9f1b4d84e6f9a3c5b7d1e0f2a64");

    EXPECT_EQ(delegate->window->rootViewController(), delegate->navigationController);
    EXPECT_TRUE(delegate->window->isKeyWindow());
    EXPECT_TRUE(delegate->window->isVisible());
    EXPECT_EQ(delegate->navigationController->topViewController(), delegate->rootViewController);
    EXPECT_EQ(delegate->navigationController->navigationBarTitle(), "Corvane");
    EXPECT_EQ(delegate->streamer, nullptr);
}

TEST_F(AppDelegateTest, EngineAlertInFrontShowsOneDismissAlert) {
    // Another program's window has the keyboard focus; ours is still on screen, so in front.
    app->handleLifecycleEvent(E::Inactive);
    postEngineAlert("Stream Error", "Could not connect to the stream.");
    runUntilPresented();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Stream Error");
    EXPECT_EQ(alerts[0]->message(), "Could not connect to the stream.");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"Dismiss"});
    EXPECT_EQ(notificationCount(), 0u);
}

// With no sound server answering, the automatic output plays to the null output: the stream goes
// on, and the user is told why nothing is heard rather than left with a silent "Streaming LIVE".
TEST_F(AppDelegateTest, PlayingWithoutASoundServerIsSaid) {
    const char* oldOutput = std::getenv("CORVANE_AUDIO_OUTPUT");
    const std::string savedOutput = oldOutput ? oldOutput : "";
    const char* oldServer = std::getenv("PULSE_SERVER");
    const std::string savedServer = oldServer ? oldServer : "";
    unsetenv("CORVANE_AUDIO_OUTPUT");
    setenv("PULSE_SERVER", ("unix:" + dir.filePath("no-such-server").toStdString()).c_str(), 1);
    struct RestoreEnvironment {
        const char* oldOutput;
        std::string savedOutput;
        const char* oldServer;
        std::string savedServer;
        ~RestoreEnvironment() {
            if (oldOutput)
                setenv("CORVANE_AUDIO_OUTPUT", savedOutput.c_str(), 1);
            if (oldServer)
                setenv("PULSE_SERVER", savedServer.c_str(), 1);
            else
                unsetenv("PULSE_SERVER");
        }
    } restore{oldOutput, savedOutput, oldServer, savedServer};
    platform::audio::Status status = -1;
    std::unique_ptr<platform::audio::AudioSink> sink;
    auto open = [&] {
        sink.reset();
        std::thread([&] { // as the stream thread opens its output
            status = platform::audio::openSink(platform::audio::chooseSink(), 44100, 2, [] {}, &sink);
        }).join();
        EXPECT_EQ(status, platform::audio::kNoErr);
        EXPECT_TRUE(sink); // it still plays, silently
    };
    open();
    runUntilPresented();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "No Sound");
    EXPECT_NE(alerts[0]->message().find("No sound server"), std::string::npos) << alerts[0]->message();

    // Every play and resume opens the output again: the user is told once, neither with alerts
    // stacked on each other (they would take every key) nor again after closing the first.
    open();
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    alerts[0]->dismissWithClickedButtonIndex(0, false);
    open();
    platform::runMainLoopFor(0.2);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    sink.reset();
}

// An alert that reports to nobody is not stacked on the same one already on screen; alerts that
// differ, or whose delegate hears of the click, still all show.
TEST_F(AppDelegateTest, TheSameAlertIsNotStacked) {
    struct Listener : AlertViewDelegate {
        int clicks = 0;
        void clickedButtonAtIndex(AlertView&, int) override { ++clicks; }
    };
    auto listener = std::make_shared<Listener>();
    AlertView::create("Stream Error", "gone", {}, "OK")->show();
    AlertView::create("Stream Error", "gone", {}, "OK")->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    AlertView::create("Stream Error", "another", {}, "OK")->show();
    AlertView::create("Stream Error", "gone", {}, "Cancel", {"Retry"})->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 3u);
    AlertView::create("Stream Error", "gone", listener, "OK")->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 4u);
    for (const auto& alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(listener->clicks, 1);
    // Once closed, the same alert shows again.
    AlertView::create("Stream Error", "gone", {}, "OK")->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AppDelegateTest, EngineAlertOutOfFrontBecomesOneNotification) {
    struct Case {
        const char* what;
        std::vector<LifecycleEvent> events;
    };
    for (const Case& c : {Case{"background", {E::Hidden}}, Case{"locked", {E::Locked}},
                          Case{"minimised after losing the focus", {E::Inactive, E::Hidden}}}) {
        app->handleLifecycleEvent(E::Shown);
        app->handleLifecycleEvent(E::Unlocked);
        app->handleLifecycleEvent(E::Active);
        app->clearDesktopRequests();
        for (auto e : c.events)
            app->handleLifecycleEvent(e);
        postEngineAlert("Stream Error", "Feed is offline.");
        runUntilPresented();
        EXPECT_TRUE(AlertView::visibleAlerts().empty()) << c.what;
        ASSERT_EQ(notificationCount(), 1u) << c.what;
        EXPECT_EQ(app->desktopRequests().back().notification.alertBody, "Feed is offline.") << c.what;
        EXPECT_EQ(app->desktopRequests().back().notification.alertAction, "Open") << c.what;
    }
}

TEST_F(AppDelegateTest, TheFlagIsReadWhenTheTaskRuns) {
    postEngineAlert("Stream Error", "Lost the connection.");
    app->handleLifecycleEvent(E::Hidden); // before the main loop runs the queued task
    runUntilPresented();
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(notificationCount(), 1u);
}

TEST_F(AppDelegateTest, OneAlertYieldsOnePresentationAfterManyTrips) {
    for (int i = 0; i < 10; ++i) {
        app->handleLifecycleEvent(E::Hidden);
        app->handleLifecycleEvent(E::Shown);
        app->handleLifecycleEvent(E::Active);
    }
    postEngineAlert("A", "first");
    runUntilPresented();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    app->handleLifecycleEvent(E::Hidden);
    postEngineAlert("B", "second");
    runUntilPresented();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(notificationCount(), 1u);
}

TEST_F(AppDelegateTest, LifeCycleNotificationsAndVisibility) {
    app->handleLifecycleEvent(E::Inactive); // the focus went to another window: still in front
    EXPECT_TRUE(delegate->uiIsVisible);
    EXPECT_TRUE(posted.empty());
    app->handleLifecycleEvent(E::Hidden);
    EXPECT_FALSE(delegate->uiIsVisible);
    EXPECT_EQ(posted, std::vector<std::string>{"createTimersNo"});
    posted.clear();
    app->handleLifecycleEvent(E::Shown);
    EXPECT_EQ(posted, (std::vector<std::string>{"createTimers", "forceUIUpdate"}));
    EXPECT_TRUE(delegate->uiIsVisible);
    app->handleLifecycleEvent(E::Active);
    EXPECT_TRUE(delegate->uiIsVisible);
    // A locked session is a trip to the background too, and the return refreshes the screens.
    posted.clear();
    app->handleLifecycleEvent(E::Locked);
    EXPECT_FALSE(delegate->uiIsVisible);
    app->handleLifecycleEvent(E::Unlocked);
    EXPECT_EQ(posted, (std::vector<std::string>{"createTimersNo", "createTimers", "forceUIUpdate"}));
    EXPECT_TRUE(delegate->uiIsVisible);

    app->handleLifecycleEvent(E::Quit);
    EXPECT_FALSE(delegate->uiIsVisible);
    postEngineAlert("After", "termination"); // no longer observed
    platform::runMainLoopFor(0.1);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(notificationCount(), 0u);
}

TEST_F(AppDelegateTest, TerminationWritesBackOnlyChangedRows) {
    auto first = delegate->addFave();
    auto second = delegate->addFave();
    ASSERT_TRUE(first && second);
    const std::string path = platform::documentsDirectory() + "/favefeeds.sqlite";
    const std::string before = fileBytes(path);

    app->handleLifecycleEvent(E::Quit); // nothing changed: the file is left as it was
    EXPECT_EQ(fileBytes(path), before);

    second->updateDescr("Renamed feed");
    delegate->applicationWillTerminate(*app);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT descr FROM Fave WHERE pk = ?", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_int(st, 1, second->primaryKey());
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Renamed feed");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Someone who started the program from the desktop's menu never reads standard error: a store
// the program cannot use is shown in a dialog, and the program ends when it is closed.
TEST(AppDelegateStoreFailure, AnUnusableStoreIsShownInADialogBeforeTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto start = [&] {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
        platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
        const std::string docs = platform::documentsDirectory();
        QDir().mkpath(QString::fromStdString(docs));
        std::ofstream(docs + "/favefeeds.sqlite", std::ios::binary) << std::string(4096, 'Z');
        platform::setAssertionPresenter(&presentFatalError);
        // The user reads the dialog and closes it.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "dialog: %s | %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
                box->close();
            }
        });
        poll->start(50);
        auto delegate = std::make_shared<CorvaneAppDelegate>();
        loadMainInterface(*delegate);
        Application app(delegate);
        app.launch();
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(3),
                "Assertion failure in Classes/CorvaneAppDelegate: Failed to open database with message 'file is "
                "not a database'\\. The file: .*/favefeeds\\.sqlite\n(.*\n)*dialog: Corvane \\| Failed to open "
                "database with message 'file is not a database'\\. The file: .*/favefeeds\\.sqlite");
}

// The dialog shown before the program ends for a store it cannot use: a termination signal ends
// the program there as anywhere else (a desktop's log-out, `kill`, Ctrl+C in a terminal). The
// signal is a real one, to a program of its own. Should the program take it and keep the dialog,
// the dialog is closed once the signal has been handled, and the program ends by the failure's
// own exit status instead.
TEST(AppDelegateStoreFailure, ATerminationSignalEndsTheProgramOnItsFailureDialog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto start = [&] {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
            platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
            const std::string docs = platform::documentsDirectory();
            QDir().mkpath(QString::fromStdString(docs));
            std::ofstream(docs + "/favefeeds.sqlite", std::ios::binary) << std::string(4096, 'Z');
            if (!quitOnTerminationSignals())
                _exit(4);
            platform::setAssertionPresenter(&presentFatalError);
            const auto closeDialog = [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->close();
            };
            // Runs after the program's own handling of the signal on the main loop.
            auto* notifier = QCoreApplication::instance()->findChild<QSocketNotifier*>();
            if (!notifier)
                _exit(5);
            QObject::connect(notifier, &QSocketNotifier::activated, [closeDialog] {
                std::fprintf(stderr, "the signal was taken; the dialog stays\n");
                QTimer::singleShot(0, closeDialog);
            });
            auto* poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, [poll, signal] {
                if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    poll->stop();
                    std::fprintf(stderr, "dialog shown\n");
                    std::fflush(stderr);
                    ::kill(getpid(), signal);
                }
            });
            poll->start(20);
            auto delegate = std::make_shared<CorvaneAppDelegate>();
            loadMainInterface(*delegate);
            Application app(delegate);
            app.launch();
        };
        EXPECT_EXIT(start(), ::testing::KilledBySignal(signal), "Failed to open database(.*\n)*dialog shown");
    }
}

// A store that opens but cannot be changed safely (here: its tables are someone else's) does not
// end the program and does not stay silent: the window comes up with an alert that names the file,
// and the file is left as it was.
TEST(AppDelegateStoreFailure, AStoreThatCannotBeChangedIsToldAtStartUp) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
    platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
    platform::UserDefaults::standard().setBool("ratingDeclined", true);
    const std::string file = platform::documentsDirectory() + "/favefeeds.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string before = fileBytes(file);

    auto delegate = std::make_shared<CorvaneAppDelegate>();
    loadMainInterface(*delegate);
    auto app = std::make_unique<Application>(delegate);
    ASSERT_TRUE(app->launch());
    EXPECT_TRUE(delegate->window->isVisible());
    std::vector<std::string> titles;
    for (auto& alert : AlertView::visibleAlerts()) {
        titles.push_back(alert->title());
        EXPECT_NE(alert->message().find(file), std::string::npos) << alert->message();
    }
    EXPECT_EQ(titles, std::vector<std::string>{"Favorites Cannot Be Changed"});
    EXPECT_TRUE(delegate->faves.empty());
    store::Failure failure;
    EXPECT_FALSE(delegate->addFave({}, &failure));
    EXPECT_EQ(failure.kind, store::Failure::Kind::Foreign);

    for (auto& alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    app.reset();
    delegate.reset();
    platform::UserDefaults::resetStandard();
    EXPECT_EQ(fileBytes(file), before);
}

// The rating question that comes with a launch is asked over the program's window, not in a
// window of its own that the desktop places beside it before the program's window exists.
TEST(AppDelegateRating, TheQuestionAtLaunchIsAskedOverTheWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
    platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
    platform::UserDefaults::standard().setInteger("ratingUses", RatingPrompt::kUsesBeforePrompt - 1);

    auto delegate = std::make_shared<CorvaneAppDelegate>();
    loadMainInterface(*delegate);
    auto app = std::make_unique<Application>(delegate);
    ASSERT_TRUE(app->launch());
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts()[0]->title(), "Rate Corvane");
    // The box opens once the window is on screen, over it (the desktop places it there).
    QMessageBox* box = nullptr;
    bool openedBeforeTheWindowShowed = false;
    platform::runMainLoopUntil(
        [&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
            QWindow* shown = delegate->window->widget()->windowHandle();
            openedBeforeTheWindowShowed |= box && !(shown && shown->isExposed());
            return box != nullptr;
        },
        10.0);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(openedBeforeTheWindowShowed);
    ASSERT_NE(box->parentWidget(), nullptr);
    EXPECT_EQ(box->parentWidget()->window(), delegate->window->widget());

    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(2, false); // "Remind Me Later"
    app.reset();
    delegate.reset();
    platform::UserDefaults::resetStandard();
}
