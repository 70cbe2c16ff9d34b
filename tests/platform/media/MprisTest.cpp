// The now-playing centre and remote commands, driven by the real playerctl client on a private
// session bus that this test starts and stops.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/OutputVolume.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MprisService.h"
#include "platform/media/NowPlayingInfoCenter.h"
#include "platform/media/RemoteCommandCenter.h"

using platform::media::NowPlayingInfo;
using platform::media::NowPlayingInfoCenter;
using platform::media::PlaybackStatus;
using platform::media::RemoteCommandCenter;
using platform::media::RemoteControlEvent;

namespace {

constexpr double kWaitSeconds = 30.0; // generous: playerctl and the bus on a loaded machine

struct ClientRun {
    int exitCode = -1;
    QString out;
};

// Runs a bus client while the Qt event loop keeps serving the bus.
ClientRun runClient(const QString& program, const QStringList& arguments) {
    // QProcess lives on the stack, so a client still running when the function returns is killed
    // first. The wait below runs the main loop rather than calling waitForFinished, because a
    // blocking wait would stop the loop that answers the client's calls on the bus, and the client
    // would hang until the timeout.
    QProcess process;
    process.start(program, arguments);
    ClientRun run;
    // A program that is missing or cannot start returns with exitCode -1 and empty output.
    if (!process.waitForStarted(10000))
        return run;
    // Returns early as soon as the client exits, or gives up after kWaitSeconds.
    platform::runMainLoopUntil([&] { return process.state() == QProcess::NotRunning; }, kWaitSeconds);
    // Timed out: the client is killed and its output dropped, so the caller sees -1 and an empty
    // string.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // A crash counts as -1 even though exitCode() would report some number, so a check for 0 fails
    // on it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Only stdout is kept. trimmed() drops the trailing newline so the text compares directly with
    // values such as "Playing".
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return run;
}

// Every call site passes "-p corvane" so playerctl talks only to this player on the private bus.
ClientRun playerctl(const QStringList& arguments) {
    return runClient(QStringLiteral("playerctl"), arguments);
}

// One private dbus-daemon serves the whole suite. Its state is static because GoogleTest's suite
// hooks are static.
class MprisTest : public ::testing::Test {
protected:
    // Runs once before the first test. Problems are recorded in strings rather than asserted, so
    // SetUp can skip or fail each test on its own.
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            // With either tool missing, every test is skipped rather than failed.
            skipReason_ = "playerctl or dbus-daemon is not installed";
            return;
        }
        // The temporary directory holds the bus socket. It is removed only after the daemon stops.
        busDir_ = std::make_unique<QTemporaryDir>();
        busDaemon_ = std::make_unique<QProcess>();
        // A socket inside the temporary directory keeps the private bus apart from any real
        // session bus.
        const QString address = QStringLiteral("unix:path=%1/bus").arg(busDir_->path());
        // --nofork keeps the daemon a direct child, so terminate() in TearDownTestSuite reaches
        // it. --print-address=1 writes the address to stdout, which this QProcess reads.
        busDaemon_->start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
        // The daemon prints its address once it listens.
        if (!busDaemon_->waitForReadyRead(20000)) {
            // SetUp turns this into an assertion failure in every test.
            setupError_ = "the private dbus-daemon did not start";
            return;
        }
        // The address is the first line the daemon prints. The environment variable set next must
        // be in place before anything in the process first opens the session bus.
        const QByteArray printed = busDaemon_->readLine().trimmed();
        // Everything in this process, and the playerctl it starts, uses the private bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", printed.constData(), 1);
    }

    // Asks the daemon to exit, then kills it after 10 seconds. It stops before the directory
    // holding its socket is deleted.
    static void TearDownTestSuite() {
        if (busDaemon_) {
            busDaemon_->terminate();
            if (!busDaemon_->waitForFinished(10000)) {
                busDaemon_->kill();
                busDaemon_->waitForFinished(5000);
            }
        }
        // Both resets are safe when SetUpTestSuite returned early and left a pointer null.
        busDaemon_.reset();
        busDir_.reset();
    }

    // Each test starts with no recorded events and a handler that appends to the static events_,
    // so the lambda needs no captures.
    void SetUp() override {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
        // A broken private bus fails the test instead of skipping it.
        ASSERT_TRUE(setupError_.empty()) << setupError_;
        events_.clear();
        // Replaces any handler an earlier test installed, including ones that captured that test's
        // locals by reference.
        RemoteCommandCenter::shared().setHandler([](RemoteControlEvent event) { events_.push_back(event); });
        // Called on every test because MediaKeysBecomeRemoteControlEvents ends receiving before it
        // finishes.
        RemoteCommandCenter::shared().beginReceivingRemoteControlEvents();
        // Without publication on the private bus, every playerctl call in the test would fail to
        // find the player.
        ASSERT_TRUE(NowPlayingInfoCenter::defaultCenter().isPublished());
    }

    // Returns true once at least one event has arrived, or false after kWaitSeconds.
    static bool waitForEvent() {
        return platform::runMainLoopUntil([] { return !events_.empty(); }, kWaitSeconds);
    }

    // The bus socket directory, then the daemon process; both are owned for the suite's lifetime.
    static inline std::unique_ptr<QTemporaryDir> busDir_;
    static inline std::unique_ptr<QProcess> busDaemon_;
    // A non-empty skipReason_ skips each test; a non-empty setupError_ fails it.
    static inline std::string skipReason_;
    static inline std::string setupError_;
    // Every event the handler receives, in arrival order. Tests clear it before each check.
    static inline std::vector<RemoteControlEvent> events_;
};

// Each status set on the center must read back from playerctl as its MPRIS text.
TEST_F(MprisTest, StatusFollowsTheApplication) {
    auto& center = NowPlayingInfoCenter::defaultCenter();
    const struct {
        PlaybackStatus status;
        const char* text;
    } cases[] = {{PlaybackStatus::playing, "Playing"},
                 {PlaybackStatus::paused, "Paused"},
                 {PlaybackStatus::stopped, "Stopped"}};
    // Each case sets the status first, then starts a fresh playerctl run, for example paused gives
    // "Paused".
    for (const auto& c : cases) {
        center.setPlaybackStatus(c.status);
        const ClientRun run =
            playerctl({QStringLiteral("-p"), QStringLiteral("corvane"), QStringLiteral("status")});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, QString::fromLatin1(c.text));
    }
}

TEST_F(MprisTest, MetadataShowsTitleArtistAndArtwork) {
    auto& center = NowPlayingInfoCenter::defaultCenter();
    // The format joins title, artist and artUrl with '|', so an empty field shows up as nothing
    // between separators.
    const QStringList query = {QStringLiteral("-p"), QStringLiteral("corvane"), QStringLiteral("metadata"),
                               QStringLiteral("--format"),
                               QStringLiteral("{{title}}|{{artist}}|{{mpris:artUrl}}")};

    center.setPlaybackStatus(PlaybackStatus::paused); // playerctl reads only a player that can play
    center.setNowPlayingInfo({"Don't Stop", "Fleetwood Mac", "/tmp/corvane art/cover.png"});
    ClientRun run = playerctl(query);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("Don't Stop|Fleetwood Mac|file:///tmp/corvane art/cover.png"));

    // A block that names no song: the station's own name and no artwork file.
    center.setNowPlayingInfo({"Morning Show", "Corvane", ""});
    // With an empty artwork path, the line ends in the bare separator "Morning Show|Corvane|".
    run = playerctl(query);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("Morning Show|Corvane|"));
}

// Prints the full Properties.GetAll reply for one interface in dbus-send's text form. The exit
// code is 0 only when the call itself succeeded.
ClientRun getAll(const char* interface) {
    return runClient(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                      QStringLiteral("--dest=org.mpris.MediaPlayer2.corvane"),
                      QStringLiteral("/org/mpris/MediaPlayer2"),
                      QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                      QStringLiteral("string:") + QString::fromLatin1(interface)});
}

TEST_F(MprisTest, PropertiesCarryTheirMprisTypes) {
    const ClientRun root = getAll("org.mpris.MediaPlayer2");
    ASSERT_EQ(root.exitCode, 0);
    // simplified() folds the reply's newlines and indentation into single spaces, so each name,
    // type and value can match as one short string.
    const QString flat = root.out.simplified();
    // Each check is a substring search, so the order of properties in the reply does not matter.
    for (const char* expected :
         {"\"Identity\" variant string \"Corvane\"", "\"DesktopEntry\" variant string \"corvane\"",
          "\"CanQuit\" variant boolean false", "\"CanRaise\" variant boolean false",
          "\"HasTrackList\" variant boolean false", "\"SupportedUriSchemes\" variant array [ ]",
          "\"SupportedMimeTypes\" variant array [ ]"})
        EXPECT_TRUE(flat.contains(QString::fromLatin1(expected))) << expected << "\n" << flat.toStdString();

    // Track info and status are set first so the Player interface has metadata and playing
    // capabilities to report.
    NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo({"Tune", "Band", "/tmp/cover.png"});
    NowPlayingInfoCenter::defaultCenter().setPlaybackStatus(PlaybackStatus::playing);
    const ClientRun player = getAll("org.mpris.MediaPlayer2.Player");
    ASSERT_EQ(player.exitCode, 0);
    const QString p = player.out.simplified();
    // The track id is matched only by its object-path prefix. The artist must arrive as an array
    // of strings, and the next, previous and seek capabilities as false.
    for (const char* expected :
         {"\"mpris:trackid\" variant object path \"/org/corvane/track/",
          "\"xesam:artist\" variant array [ string \"Band\" ]", "\"CanPlay\" variant boolean true",
          "\"CanPause\" variant boolean true", "\"CanControl\" variant boolean true",
          "\"CanGoNext\" variant boolean false", "\"CanGoPrevious\" variant boolean false",
          "\"CanSeek\" variant boolean false"})
        EXPECT_TRUE(p.contains(QString::fromLatin1(expected))) << expected << "\n" << p.toStdString();
}

// Shows that changes are signalled to clients that stay connected, not only picked up by fresh
// reads.
TEST_F(MprisTest, ChangesReachFollowingClients) {
    // "--follow" prints again only when the player signals PropertiesChanged.
    auto& center = NowPlayingInfoCenter::defaultCenter();
    // "First" is set before the follower starts, so it comes from the initial read; "Second" can
    // only come from a change signal.
    center.setNowPlayingInfo({"First", "Band", ""});
    QProcess follower;
    follower.start(QStringLiteral("playerctl"),
                   {QStringLiteral("-p"), QStringLiteral("corvane"), QStringLiteral("metadata"),
                    QStringLiteral("--format"), QStringLiteral("{{title}}"), QStringLiteral("--follow")});
    ASSERT_TRUE(follower.waitForStarted(10000));
    QString seen;
    // seen accumulates all output across both calls. Matching whole lines means a partly read
    // "Sec" does not count as "Second".
    const auto sawLine = [&](const QString& line) {
        return platform::runMainLoopUntil(
            [&] {
                seen += QString::fromUtf8(follower.readAllStandardOutput());
                return seen.split(QLatin1Char('\n')).contains(line);
            },
            kWaitSeconds);
    };
    EXPECT_TRUE(sawLine(QStringLiteral("First"))) << seen.toStdString();
    center.setNowPlayingInfo({"Second", "Band", ""});
    EXPECT_TRUE(sawLine(QStringLiteral("Second"))) << seen.toStdString();
    // --follow never exits by itself, so the follower is killed.
    follower.kill();
    follower.waitForFinished(5000);
}

TEST_F(MprisTest, CommandsReachTheHandlerOnTheMainThread) {
    // Play while playing and Pause while paused say nothing new: the player hears nothing
    // (a toggle would undo them, a new play would reconnect).
    const struct {
        // event is std::nullopt when the command must reach the handler not at all.
        const char* command;
        PlaybackStatus status;
        std::optional<RemoteControlEvent> event;
    } cases[] = {{"play-pause", PlaybackStatus::playing, RemoteControlEvent::togglePlayPause},
                 {"play-pause", PlaybackStatus::paused, RemoteControlEvent::togglePlayPause},
                 {"pause", PlaybackStatus::playing, RemoteControlEvent::pause},
                 {"pause", PlaybackStatus::paused, std::nullopt},
                 {"play", PlaybackStatus::paused, RemoteControlEvent::play},
                 {"play", PlaybackStatus::playing, std::nullopt},
                 {"stop", PlaybackStatus::playing, RemoteControlEvent::stop}};
    // Stays true only if every handler call ran on the main thread; a single false sticks.
    bool onMainThread = true;
    // Replaces the handler from SetUp with one that also checks the thread, capturing onMainThread
    // by reference.
    RemoteCommandCenter::shared().setHandler([&](RemoteControlEvent event) {
        onMainThread = onMainThread && platform::isMainThread();
        events_.push_back(event);
    });
    for (const auto& c : cases) {
        // Labels failure messages, for example "pause paused".
        const std::string what = std::string(c.command) + (c.status == PlaybackStatus::playing ? " playing" : " paused");
        // The status is set before the command because the outcome depends on it: pause while
        // paused gives no event.
        NowPlayingInfoCenter::defaultCenter().setPlaybackStatus(c.status);
        // Cleared per case so only this command's events are counted.
        events_.clear();
        const ClientRun run =
            playerctl({QStringLiteral("-p"), QStringLiteral("corvane"), QString::fromLatin1(c.command)});
        // playerctl exits 0 even in the cases where the player passes nothing on.
        EXPECT_EQ(run.exitCode, 0) << what;
        if (!c.event) {
            // Silence cannot be waited for, so the loop runs 0.3 seconds to give any stray
            // delivery time to arrive.
            platform::runMainLoopFor(0.3);
            EXPECT_TRUE(events_.empty()) << what;
            continue;
        }
        // ASSERT stops the test at the first missing event instead of reading an empty vector
        // below.
        ASSERT_TRUE(waitForEvent()) << what;
        // Exactly one event: a single command must not reach the handler twice.
        ASSERT_EQ(events_.size(), 1u) << what;
        EXPECT_EQ(events_[0], *c.event) << what;
    }
    EXPECT_TRUE(onMainThread);

    // Next and Seek have no meaning for a live stream (playerctl refuses them on CanGoNext and
    // CanSeek); a client that calls them anyway gets an answer and the player hears nothing.
    events_.clear();
    // dbus-send calls Next and Previous directly, skipping the capability check playerctl would
    // make.
    for (const char* call : {"Next", "Previous"}) {
        const ClientRun run =
            runClient(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.mpris.MediaPlayer2.corvane"),
                       QStringLiteral("/org/mpris/MediaPlayer2"),
                       QStringLiteral("org.mpris.MediaPlayer2.Player.") + QString::fromLatin1(call)});
        // Exit 0 means the method answered without a D-Bus error.
        EXPECT_EQ(run.exitCode, 0) << call;
    }
    platform::runMainLoopFor(0.2);
    EXPECT_TRUE(events_.empty());
}

// Reads one Player property through Properties.Get. If the call fails, the output is empty and the
// result is an empty string, which matches none of the expected values.
QString playerProperty(const char* name) {
    const ClientRun run = runClient(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
         QStringLiteral("--dest=org.mpris.MediaPlayer2.corvane"), QStringLiteral("/org/mpris/MediaPlayer2"),
         QStringLiteral("org.freedesktop.DBus.Properties.Get"),
         QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:") + QString::fromLatin1(name)});
    // The reply's last line: "variant boolean true", "variant double 0.5".
    return run.out.split(QLatin1Char('\n')).last().simplified();
}

// The center's canPlay and canPause must depend on who receives commands and on the status, and
// the bus properties must agree with them.
TEST_F(MprisTest, CanPlayAndCanPauseSayWhatCanAct) {
    auto& commands = RemoteCommandCenter::shared();
    auto& center = NowPlayingInfoCenter::defaultCenter();
    // Only the address of responder is used, as the identity passed to becomeFirstResponder and
    // resignFirstResponder.
    int responder = 0;
    const struct {
        const char* what;
        int receiver; // 0 none, 1 a screen that forwards to the stream, 2 the player
        PlaybackStatus status;
        bool canPlay, canPause;
    } cases[] = {
        {"nothing receives", 0, PlaybackStatus::playing, false, false},
        {"forwarding screen, no stream", 1, PlaybackStatus::stopped, false, false},
        {"forwarding screen, paused", 1, PlaybackStatus::paused, true, true},
        {"forwarding screen, playing", 1, PlaybackStatus::playing, true, true},
        {"player, no stream", 2, PlaybackStatus::stopped, true, false},
        {"player, playing", 2, PlaybackStatus::playing, true, true},
    };
    for (const auto& c : cases) {
        // Clearing the handler leaves the responder as the only receiver, so "nothing receives"
        // reports false for both even while playing.
        commands.setHandler(nullptr);
        // The last argument is true only for receiver 2. For example, "player, no stream" gives
        // canPlay true and canPause false, while a forwarding screen with no stream gives false
        // for both.
        if (c.receiver)
            commands.becomeFirstResponder(&responder, [](RemoteControlEvent e) { events_.push_back(e); },
                                          c.receiver == 2);
        center.setPlaybackStatus(c.status);
        // Checked both in-process and over the bus, so the exported properties must match the
        // center's own answers.
        EXPECT_EQ(center.canPlay(), c.canPlay) << c.what;
        EXPECT_EQ(center.canPause(), c.canPause) << c.what;
        EXPECT_EQ(playerProperty("CanPlay"), c.canPlay ? "variant boolean true" : "variant boolean false")
            << c.what;
        EXPECT_EQ(playerProperty("CanPause"), c.canPause ? "variant boolean true" : "variant boolean false")
            << c.what;
    }
    // A command that cannot act: playerctl refuses it, and a client that sends it anyway gets an
    // answer while the player hears nothing.
    commands.setHandler(nullptr);
    // A forwarding screen with status stopped: per the table above, neither play nor pause can
    // act.
    commands.becomeFirstResponder(&responder, [](RemoteControlEvent e) { events_.push_back(e); }, false);
    center.setPlaybackStatus(PlaybackStatus::stopped);
    events_.clear();
    // playerctl refuses because CanPlay reads false, so it exits non-zero.
    EXPECT_NE(playerctl({QStringLiteral("-p"), QStringLiteral("corvane"), QStringLiteral("play")}).exitCode, 0);
    for (const char* call : {"Play", "Pause"}) {
        const ClientRun run =
            runClient(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.mpris.MediaPlayer2.corvane"),
                       QStringLiteral("/org/mpris/MediaPlayer2"),
                       QStringLiteral("org.mpris.MediaPlayer2.Player.") + QString::fromLatin1(call)});
        // Sent directly, the calls are still answered without error.
        EXPECT_EQ(run.exitCode, 0) << call;
    }
    platform::runMainLoopFor(0.3);
    EXPECT_TRUE(events_.empty());
    // Resigning here means no later test inherits a responder that points at this test's local.
    commands.resignFirstResponder(&responder);
}

TEST_F(MprisTest, VolumeIsTheApplicationsVolume) {
    // The volume set in the application must read back over the bus as a double, and from
    // playerctl as "0.250000" with six decimals.
    platform::audio::setOutputVolume(0.25);
    EXPECT_EQ(playerProperty("Volume"), "variant double 0.25");
    EXPECT_EQ(playerctl({QStringLiteral("-p"), QStringLiteral("corvane"), QStringLiteral("volume")}).out,
              QStringLiteral("0.250000"));

    // Written from the desktop: the application's volume and its stored setting follow, within
    // 0..1, and clients that follow the player see the change.
    QProcess follower;
    follower.start(QStringLiteral("playerctl"), {QStringLiteral("-p"), QStringLiteral("corvane"),
                                                 QStringLiteral("volume"), QStringLiteral("--follow")});
    ASSERT_TRUE(follower.waitForStarted(10000));
    // Half a second lets the follower connect and print the current 0.25 before the change.
    platform::runMainLoopFor(0.5);
    EXPECT_EQ(playerctl({QStringLiteral("-p"), QStringLiteral("corvane"), QStringLiteral("volume"),
                         QStringLiteral("0.6")})
                  .exitCode,
              0);
    // The write arrives through the bus, so the test waits on the main loop until the
    // application's volume reads 0.6.
    EXPECT_TRUE(platform::runMainLoopUntil([] { return platform::audio::outputVolume() == 0.6; }, kWaitSeconds));
    // The stored setting under kOutputVolumeKey must follow the written value as well.
    EXPECT_DOUBLE_EQ(platform::UserDefaults::standard().doubleForKey(platform::audio::kOutputVolumeKey), 0.6);
    QString seen;
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            seen += QString::fromUtf8(follower.readAllStandardOutput());
            // playerctl prints the new value as "0.600000", which contains "0.6".
            return seen.contains(QStringLiteral("0.6"));
        },
        kWaitSeconds))
        << seen.toStdString();
    follower.kill();
    follower.waitForFinished(5000);
    // An out-of-range write of 1.7 is expected to end as 1.0. The exit code of this call is not
    // checked.
    playerctl({QStringLiteral("-p"), QStringLiteral("corvane"), QStringLiteral("volume"), QStringLiteral("1.7")});
    EXPECT_TRUE(platform::runMainLoopUntil([] { return platform::audio::outputVolume() == 1.0; }, kWaitSeconds));
}

TEST_F(MprisTest, MediaKeysBecomeRemoteControlEvents) {
    // The target is a bare QObject, so the key events reach the handler through something that
    // sees events sent to any object, not through the target.
    QObject target;
    const struct {
        int key;
        RemoteControlEvent event;
    } cases[] = {{Qt::Key_MediaPlay, RemoteControlEvent::play},
                 {Qt::Key_MediaPause, RemoteControlEvent::pause},
                 {Qt::Key_MediaTogglePlayPause, RemoteControlEvent::togglePlayPause},
                 {Qt::Key_MediaStop, RemoteControlEvent::stop}};
    for (const auto& c : cases) {
        events_.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &press);
        // The fifth argument marks this press as an auto-repeat.
        QKeyEvent repeat(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&target, &repeat);
        ASSERT_TRUE(waitForEvent());
        // An extra 0.1 seconds gives a second event time to arrive before the count is checked.
        platform::runMainLoopFor(0.1);
        ASSERT_EQ(events_.size(), 1u); // the auto-repeat is not a second command
        EXPECT_EQ(events_[0], c.event);
    }

    // Other keys pass through, and nothing arrives once the application stops receiving.
    events_.clear();
    // A letter key must produce no event.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&target, &letter);
    // After this, the media-play press below must be ignored. SetUp starts receiving again for the
    // next test.
    RemoteCommandCenter::shared().endReceivingRemoteControlEvents();
    QKeyEvent play(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &play);
    platform::runMainLoopFor(0.2);
    EXPECT_TRUE(events_.empty());
}

// Not a fixture test: the connection points at a socket path that does not exist, so it never
// connects.
TEST(MprisNoBusTest, WithoutABusNothingIsPublishedAndNothingBreaks) {
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/corvane-test/bus"), QStringLiteral("corvane-no-bus"));
    std::vector<RemoteControlEvent> received;
    {
        // Built directly with the dead connection. The inner block destroys the service before
        // disconnectFromBus.
        platform::media::MprisService service(none, [&](RemoteControlEvent e) { received.push_back(e); });
        EXPECT_FALSE(service.isPublished());
        service.setNowPlayingInfo({"Title", "Artist", "/tmp/a.png"});
        service.setPlaybackStatus(PlaybackStatus::playing);
        // Status text and metadata are still kept in-process even though nothing was published.
        EXPECT_EQ(service.playbackStatusText(), QStringLiteral("Playing"));
        EXPECT_EQ(service.metadata().value(QStringLiteral("xesam:title")).toString(),
                  QStringLiteral("Title"));
    }
    // A named connection stays registered until disconnectFromBus, even when it never connected.
    QDBusConnection::disconnectFromBus(QStringLiteral("corvane-no-bus"));
    // Setting info and status must not reach the callback.
    EXPECT_TRUE(received.empty());
}

} // namespace
