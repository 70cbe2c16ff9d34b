/*
 * Tests of Application. Lifecycle events reach the delegate only after launch. Idle-inhibit and
 * notification requests are logged whether or not a session bus exists. Every address passes one
 * check that depends on its origin, may need a question first, and is reported in an alert when
 * refused or when nothing can open it. A private dbus-daemon with an in-process notification
 * service checks delivery, markup escaping and screen-lock events. SetUp clears the bus address,
 * so each test starts without a bus unless it sets one itself.
 */
#include "platform/ui/Application.h"
#include "platform/ui/AlertView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "platform/foundation/MainQueue.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

class RecordingDelegate : public ApplicationDelegate {
public:
    // The comma operator records the call and then returns true, so launching reports success.
    bool didFinishLaunchingWithOptions(Application&) override { return note("launch"), true; }
    void applicationWillResignActive(Application&) override { note("resign"); }
    void applicationDidEnterBackground(Application&) override { note("background"); }
    void applicationWillEnterForeground(Application&) override { note("foreground"); }
    void applicationDidBecomeActive(Application&) override { note("active"); }
    void applicationWillTerminate(Application&) override { note("terminate"); }
    std::vector<std::string> calls;

private:
    // Every callback records its own name, so a test can compare the exact order of calls.
    void note(const char* call) { calls.push_back(call); }
};

// Stands in for the desktop's notification service on a private bus.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Example entry: "Corvane|Corvane|Feed is offline|default,Open".
    QStringList received; // "app|summary|body|actions"
public slots:
    // Advertising body-markup is why the bodies this service receives are expected to arrive
    // escaped.
    QStringList GetCapabilities() { return {"body", "body-markup", "actions"}; }
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        received << app + "|" + summary + "|" + body + "|" + actions.join(",");
        // The notification id is the running count: 1 for the first message, 2 for the second.
        return uint(received.size());
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    // Only UsesThePrivateSessionBusWhenThereIsOne sets the variable again, and it clears it when
    // done.
    void SetUp() override { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
};

} // namespace

TEST_F(ApplicationTest, PassesEventsToTheDelegateOnlyAfterLaunch) {
    auto delegate = std::make_shared<RecordingDelegate>();
    Application app(delegate);
    EXPECT_EQ(Application::shared(), &app);
    EXPECT_EQ(app.delegate(), delegate.get());

    app.handleLifecycleEvent(LifecycleEvent::Active); // before start-up: dropped
    EXPECT_TRUE(app.launch());
    app.launch(); // start-up runs once
    // Going by the expected list: Hidden gives resign then background, Shown gives foreground then
    // active, and the two Quits give one terminate. Active and Inactive add no call.
    for (auto e : {LifecycleEvent::Active, LifecycleEvent::Hidden, LifecycleEvent::Shown,
                   LifecycleEvent::Inactive, LifecycleEvent::Quit, LifecycleEvent::Quit})
        app.handleLifecycleEvent(e);
    // Focus changes are not trips to the background: only hiding and showing call the delegate.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch", "resign", "background", "foreground",
                                                         "active", "terminate"}));
}

TEST_F(ApplicationTest, WithoutASessionBusRequestsAreLoggedNotLost) {
    Application app(std::make_shared<RecordingDelegate>());
    app.setIdleTimerDisabled(true);
    // The second identical request adds nothing, so three requests are logged in all: inhibit,
    // notification, uninhibit.
    app.setIdleTimerDisabled(true); // already asked: no second request
    app.presentLocalNotificationNow({"Feed is offline", "Open"});
    app.setIdleTimerDisabled(false);
    EXPECT_TRUE(!app.isIdleTimerDisabled());

    // With no bus the requests are only recorded, so each one has deliveredOverBus false.
    const auto& requests = app.desktopRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, DesktopRequest::Kind::Inhibit);
    EXPECT_EQ(requests[1].kind, DesktopRequest::Kind::Notification);
    EXPECT_EQ(requests[1].notification.alertBody, "Feed is offline");
    EXPECT_EQ(requests[1].notification.alertAction, "Open");
    EXPECT_EQ(requests[2].kind, DesktopRequest::Kind::UnInhibit);
    for (const auto& r : requests)
        EXPECT_FALSE(r.deliveredOverBus);
}

TEST_F(ApplicationTest, OpenURLHandsOnlyAddressesOver) {
    Application app(std::make_shared<RecordingDelegate>());
    std::vector<std::string> opened;
    app.setOpenURLHandler([&](const std::string& url) { return opened.push_back(url), true; });
    // The result for an allowed address is the handler's return value. "--help" and "" never reach
    // the handler.
    EXPECT_TRUE(app.openURL("http://127.0.0.1:8000/feed?id=1"));
    EXPECT_FALSE(app.openURL("--help"));
    EXPECT_FALSE(app.openURL(""));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:8000/feed?id=1"}));
    // Refused addresses may leave alerts on screen. They are dismissed so later tests start with
    // none.
    for (const auto& alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

// One check for everything that leaves the program: web pages always; mail where the user asked
// for one; other schemes only from a link the user clicked on a page, and only once the user
// has said yes to a question naming the scheme; local files, folders and shares and the
// program's own schemes never, whoever asks. A refused address tells the user so.
TEST_F(ApplicationTest, EveryAddressPassesOneCheckByWhereItCameFrom) {
    // As the screens that answer them declare them.
    Application::declareOwnScheme("sleep");
    // Declared on the class before any Application exists, so the check knows these schemes from
    // the start.
    Application::declareOwnScheme("rr");
    Application app(std::make_shared<RecordingDelegate>());
    std::vector<std::string> opened;
    app.setOpenURLHandler([&](const std::string& url) { return opened.push_back(url), true; });
    using O = URLOrigin;
    // For each address: whether it may be opened from the program itself, from mail, or from a
    // clicked link on a page.
    const struct {
        const char* url;
        bool program, mail, click;
    } cases[] = {
        {"http://127.0.0.1/x", true, true, true},
        {"HTTPS://127.0.0.1/x", true, true, true},
        {"http://", false, false, false}, // no host: nothing to open
        {"mailto:?subject=a&body=b", false, true, true},
        {"itms-apps://store.example/app/id1", false, false, true},
        {"tel:+15550100", false, false, true},
        {"vscode://file/etc/passwd", false, false, true},
        {"steam://run/1", false, false, true},
        {"telnet://127.0.0.1", false, false, true},
        {"sleep://", false, false, false},
        {"RR://1", false, false, false},
        {"x-gvfs-trash:///", false, false, false},
        {"file:///etc/passwd", false, false, false},
        {"FILE:///etc/passwd", false, false, false},
        {"smb://host/share", false, false, false},
        {"sftp://host/", false, false, false},
        {"javascript:alert(1)", false, false, false},
        {"data:text/html,x", false, false, false},
        {"/usr/share/applications/evil.desktop", false, false, false},
        {"evil.desktop", false, false, false},
        {"--help", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        for (const auto& [origin, allowed] : {std::pair{O::Program, c.program}, std::pair{O::Mail, c.mail},
                                              std::pair{O::PageClick, c.click}}) {
            opened.clear();
            const std::string scheme = QUrl(c.url).scheme().toLower().toStdString();
            // For example "tel:+15550100" from PageClick is allowed but is not http, https or
            // mailto, so it asks first. openURL then returns false and nothing is opened until the
            // user answers.
            const bool asks = allowed && origin == O::PageClick && scheme != "http" && scheme != "https" &&
                              scheme != "mailto";
            EXPECT_EQ(Application::mayOpenURL(c.url, origin), allowed) << c.url << " origin " << int(origin);
            EXPECT_EQ(Application::asksFirst(c.url, origin), asks) << c.url << " origin " << int(origin);
            EXPECT_EQ(app.openURL(c.url, origin), allowed && !asks) << c.url << " origin " << int(origin);
            EXPECT_EQ(opened.size(), allowed && !asks ? 1u : 0u) << c.url << " origin " << int(origin);
            // Refused: said in an alert (an empty address is no request of the user's); asked
            // about: the question names the scheme.
            const bool told = !AlertView::visibleAlerts().empty();
            // *c.url is false only for the empty string, which raises no alert. "--help" from
            // Program is refused and nonempty, so it gets "Link Not Opened".
            EXPECT_EQ(told, (!allowed && *c.url) || asks) << c.url << " origin " << int(origin);
            if (told) {
                EXPECT_EQ(AlertView::visibleAlerts()[0]->title(),
                          asks ? Application::kOpenQuestionTitle : "Link Not Opened");
                // No '<' in the message, so no markup reaches the alert text.
                EXPECT_EQ(AlertView::visibleAlerts()[0]->message().find('<'), std::string::npos);
                if (asks)
                    EXPECT_NE(AlertView::visibleAlerts()[0]->message().find("\"" + scheme + ":\""),
                              std::string::npos)
                        << AlertView::visibleAlerts()[0]->message();
            }
            // Index 0 is "Cancel" on a question, so dismissing here never opens anything.
            for (const auto& alert : AlertView::visibleAlerts())
                alert->dismissWithClickedButtonIndex(0, false);
        }
    }
}

// A clicked link for another application goes only on "Open"; one question at a time.
TEST_F(ApplicationTest, TheQuestionBeforeAnotherApplicationDecides) {
    Application app(std::make_shared<RecordingDelegate>());
    std::vector<std::string> opened;
    app.setOpenURLHandler([&](const std::string& url) { return opened.push_back(url), true; });
    // Returns false because only a question is raised; the address waits for the answer.
    EXPECT_FALSE(app.openURL("steam://run/1", URLOrigin::PageClick));
    EXPECT_FALSE(app.openURL("tel:+15550100", URLOrigin::PageClick)); // while the first is up: dropped
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    // "Cancel" sits at index 0 and "Open" at index 1.
    EXPECT_EQ(AlertView::visibleAlerts()[0]->buttonTitles(), (std::vector<std::string>{"Cancel", "Open"}));
    // Return alone answers "Cancel": a key meant for the page never starts another program.
    QMessageBox* box = nullptr;
    // Searches every widget for a visible message box. If several are visible, the last one found
    // is used.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_TRUE(opened.empty());
    // After "Cancel" the same link can raise a fresh question.
    EXPECT_FALSE(app.openURL("steam://run/1", URLOrigin::PageClick));
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(1, false); // "Open"
    EXPECT_EQ(opened, std::vector<std::string>{"steam://run/1"});
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

// Without a browser or a mail program the user is told what is missing.
TEST_F(ApplicationTest, ADesktopWithoutAProgramForTheAddressIsSaidInAnAlert) {
    Application app(std::make_shared<RecordingDelegate>());
    // A handler returning false plays a desktop that has no program for the address.
    app.setOpenURLHandler([](const std::string&) { return false; });
    const struct {
        const char* url;
        URLOrigin origin;
        const char* title;
        const char* says;
    } cases[] = {
        {"https://127.0.0.1/chat", URLOrigin::Program, "Cannot Open Link", "No web browser"},
        {"mailto:?subject=x", URLOrigin::Mail, "Cannot Send Mail", "No mail program"},
        {"tel:+15550100", URLOrigin::PageClick, "Cannot Open Link", "\"tel:\""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(app.openURL(c.url, c.origin)) << c.url;
        // The tel: link from a page asks first. Answering "Open" leads on to the failure alert
        // checked below.
        if (Application::asksFirst(c.url, c.origin)) {
            ASSERT_EQ(AlertView::visibleAlerts().size(), 1u) << c.url;
            AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(1, false); // "Open"
        }
        // Exactly one alert remains: the failure notice, since the question was already answered.
        ASSERT_EQ(AlertView::visibleAlerts().size(), 1u) << c.url;
        EXPECT_EQ(AlertView::visibleAlerts()[0]->title(), c.title);
        EXPECT_NE(AlertView::visibleAlerts()[0]->message().find(c.says), std::string::npos)
            << AlertView::visibleAlerts()[0]->message();
        AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
    }

    // The real road: xdg-open missing from the path.
    app.setOpenURLHandler({});
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    // PATH is replaced and restored before any assertion can return early, so later tests get it
    // back.
    setenv("PATH", "/nonexistent", 1);
    // True because the address was handed on. The failure comes later, so the main loop runs for
    // up to 20 seconds waiting for the alert.
    EXPECT_TRUE(app.openURL("https://127.0.0.1/x")); // handed to the desktop's door...
    const bool told = platform::runMainLoopUntil([] { return !AlertView::visibleAlerts().empty(); }, 20.0);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(told); // ...which has no program behind it
    EXPECT_EQ(AlertView::visibleAlerts()[0]->title(), "Cannot Open Link");
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
}

TEST_F(ApplicationTest, UsesThePrivateSessionBusWhenThereIsOne) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess daemon;
    // --print-address=1 writes the bus address to standard output, read below as the first line.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return daemon.canReadLine(); }, 20.0));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Set before the Application is built, so the application connects to this private bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);

    {
        // A separate named connection owns the notification service, exporting its slots at the
        // standard object path.
        QDBusConnection service = QDBusConnection::connectToBus(address, "fake-desktop");
        ASSERT_TRUE(service.isConnected());
        FakeNotifications notifications;
        ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
        ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &notifications,
                                           QDBusConnection::ExportAllSlots));

        auto delegate = std::make_shared<RecordingDelegate>();
        Application app(delegate);
        app.launch();
        app.handleLifecycleEvent(LifecycleEvent::Active);

        app.presentLocalNotificationNow({"Feed is offline", "Open"});
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !notifications.received.isEmpty(); }, 20.0));
        // "Corvane" appears as both app name and summary. The action list carries "default" ahead
        // of "Open".
        EXPECT_EQ(notifications.received, QStringList{"Corvane|Corvane|Feed is offline|default,Open"});
        EXPECT_TRUE(app.desktopRequests().back().deliveredOverBus);
        // The service reads markup in bodies: an outside text reaches it escaped, shown as it is.
        app.presentLocalNotificationNow({"<b>Bold FM</b> & <img src=\"/tmp/x\">", ""});
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return notifications.received.size() == 2; }, 20.0));
        // Here &, <, >, and " arrive as &amp;, &lt;, &gt; and &quot;.
        EXPECT_EQ(notifications.received[1],
                  "Corvane|Corvane|&lt;b&gt;Bold FM&lt;/b&gt; &amp; &lt;img src=&quot;/tmp/x&quot;&gt;|");

        // The session locking and unlocking moves the program to the background and back.
        for (bool locked : {true, false}) {
            QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver",
                                                             "org.freedesktop.ScreenSaver", "ActiveChanged");
            signal << locked;
            service.send(signal);
        }
        // Waits for five entries, launch plus the four lock and unlock calls. The earlier Active
        // event added none.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate->calls.size() >= 5; }, 20.0));
        EXPECT_EQ(delegate->calls,
                  (std::vector<std::string>{"launch", "resign", "background", "foreground", "active"}));
        QDBusConnection::disconnectFromBus("fake-desktop");
    }
    // The variable is cleared and the daemon stopped, so later tests run without a bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon.terminate();
    daemon.waitForFinished(10000);
}

#include "ApplicationTest.moc"
