#include "platform/ui/Application.h"

#include "platform/foundation/URLLoader.h"
#include <QThreadPool>

#include "platform/foundation/CurlGlobal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserInputBlocker.h"
#include "platform/foundation/URLLoader.h"
#include "platform/ui/KeyboardUse.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <optional>

// How the desktop's events become the delegate's life-cycle calls.
//
// A phone tells an application when it stops being in front, when it goes to the background,
// when it comes back and when it ends. On a desktop a window that can be seen is in front,
// whether or not it has the keyboard focus: the user watches the player while typing in a
// terminal beside it (playerctl, say). So only these events count:
//
//   desktop event                                   tracker event  calls (when the state changes)
//   our window hidden or minimised                  hidden         willResignActive, didEnterBackground
//   the session locked (ScreenSaver ActiveChanged)  locked         willResignActive, didEnterBackground
//   our window shown or restored                    shown          willEnterForeground, didBecomeActive
//   the session unlocked (ActiveChanged(false))     unlocked       willEnterForeground, didBecomeActive
//   the window closed, or the main loop quitting    quit           willTerminate, once
//   (QCoreApplication::aboutToQuit, e.g. on SIGTERM)
//
// Coming back needs both: shown and unlocked. Focus changes (Qt's application state) are not
// fed in at all. The rules themselves live in LifecycleTracker, which has no window system and
// is tested on its own; this file only feeds it. Nothing reaches the delegate before its
// start-up ran.

namespace platform::ui {

namespace {

Application* gShared = nullptr;

const char* const kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char* const kNotificationsService = "org.freedesktop.Notifications";
const char* const kNotificationsPath = "/org/freedesktop/Notifications";

// The session bus named by the environment at the moment of asking; none when there is no
// address (no desktop session) or it cannot be reached. Qt's own sessionBus() would try to
// start a bus through X11 when the address is missing, which we do not want.
std::optional<QDBusConnection> sessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return std::nullopt;
    const QString qaddress = QString::fromUtf8(address);
    QDBusConnection connection = QDBusConnection::connectToBus(qaddress, "corvane-session:" + qaddress);
    if (!connection.isConnected())
        return std::nullopt;
    return connection;
}

} // namespace

// Receives the session bus's signals (slots need a QObject).
class ApplicationBus : public QObject {
    Q_OBJECT
public:
    explicit ApplicationBus(Application* app) : app_(app) {}

    void listen() {
        auto bus = sessionBus();
        if (!bus)
            return;
        // Any path: desktops publish the screen saver at /ScreenSaver and at /org/freedesktop/ScreenSaver.
        bus->connect(QString(), QString(), kScreenSaverService, "ActiveChanged", this,
                     SLOT(screenSaverActiveChanged(bool)));
        bus->connect(kNotificationsService, kNotificationsPath, kNotificationsService, "ActionInvoked", this,
                     SLOT(notificationActionInvoked(uint, QString)));
    }

public slots:
    void screenSaverActiveChanged(bool active) {
        app_->handleLifecycleEvent(active ? LifecycleEvent::Locked : LifecycleEvent::Unlocked);
    }
    // The notification's action ("Open") brings the window back to the front.
    void notificationActionInvoked(uint, const QString& key) {
        if (key != "default")
            return;
        if (Window* window = Window::keyWindow()) {
            window->widget()->showNormal();
            window->widget()->raise();
            window->widget()->activateWindow();
        }
    }

private:
    Application* app_;
};

Application::Application(std::shared_ptr<ApplicationDelegate> delegate)
    : delegate_(std::move(delegate)), bus_(std::make_unique<ApplicationBus>(this)) {
    gShared = this;
    // libcurl and OpenSSL start here, on the main thread, before any worker can need them.
    ensureCurlGlobalInit();
    if (auto* core = QCoreApplication::instance())
        QObject::connect(core, &QCoreApplication::aboutToQuit, bus_.get(), [this] {
            // Nothing started for a screen may hold the end up: loads waiting on servers that never
            // answer end now, and background work not yet started is dropped (the end waits for
            // the background threads).
            QThreadPool::globalInstance()->clear();
            platform::URLLoader::cancelRunningLoads();
            handleLifecycleEvent(LifecycleEvent::Quit);
        });
    bus_->listen();
    installKeyboardUse();
    // A wait for a server (a list the screen loads before it shows) is shown by the busy pointer
    // and given up with Escape, as the desktop's programs do.
    platform::UserInputBlocker::setWaitHooks({
        [](const QEvent& e) {
            // Seen as the shortcut check that comes first, should a shortcut take the key.
            return (e.type() == QEvent::KeyPress || e.type() == QEvent::ShortcutOverride) &&
                   static_cast<const QKeyEvent&>(e).key() == Qt::Key_Escape;
        },
        [](bool waiting) {
            if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                return;
            if (waiting)
                QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            else
                QGuiApplication::restoreOverrideCursor();
        },
    });
}

Application::~Application() {
    if (idleTimerDisabled_)
        setIdleTimerDisabled(false);
    if (gShared == this)
        gShared = nullptr;
}

Application* Application::shared() {
    return gShared;
}

bool Application::launch() {
    if (launched_)
        return true;
    launched_ = true;
    return delegate_ ? delegate_->didFinishLaunchingWithOptions(*this) : true;
}

int Application::run() {
    launch();
    return QCoreApplication::exec();
}

void Application::handleLifecycleEvent(LifecycleEvent event) {
    if (!launched_ || !delegate_)
        return;
    for (LifecycleCall call : tracker_.handle(event)) {
        switch (call) {
        case LifecycleCall::WillResignActive:
            delegate_->applicationWillResignActive(*this);
            break;
        case LifecycleCall::DidEnterBackground:
            delegate_->applicationDidEnterBackground(*this);
            break;
        case LifecycleCall::WillEnterForeground:
            delegate_->applicationWillEnterForeground(*this);
            break;
        case LifecycleCall::DidBecomeActive:
            delegate_->applicationDidBecomeActive(*this);
            break;
        case LifecycleCall::WillTerminate:
            delegate_->applicationWillTerminate(*this);
            break;
        }
    }
}

void Application::setIdleTimerDisabled(bool disabled) {
    if (disabled == idleTimerDisabled_)
        return;
    idleTimerDisabled_ = disabled;
    DesktopRequest request{
        disabled ? DesktopRequest::Kind::Inhibit : DesktopRequest::Kind::UnInhibit, {}, {}, false};
    auto bus = sessionBus();
    if (bus && !disabled && inhibitCookie_ == 0) {
        log("Application: screen saver was not inhibited; nothing to release");
    } else if (bus) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kScreenSaverService, kScreenSaverPath, kScreenSaverService, disabled ? "Inhibit" : "UnInhibit");
        if (disabled)
            call << QString("Corvane") << QString("Listening to a live feed");
        else
            call << inhibitCookie_;
        const QDBusMessage reply = bus->call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            request.deliveredOverBus = true;
            inhibitCookie_ =
                disabled && !reply.arguments().isEmpty() ? reply.arguments().first().toUInt() : 0;
        } else {
            log("Application: screen saver %s failed: %s", disabled ? "inhibit" : "release",
                reply.errorMessage().toUtf8().constData());
        }
    } else {
        log("Application: no session bus; screen saver %s not requested", disabled ? "inhibit" : "release");
    }
    requests_.push_back(request);
}

void Application::presentLocalNotificationNow(const LocalNotification& notification) {
    DesktopRequest request{DesktopRequest::Kind::Notification, notification, {}, false};
    if (auto bus = sessionBus()) {
        QStringList actions;
        if (!notification.alertAction.empty())
            actions << "default" << QString::fromStdString(notification.alertAction);
        const QString body = QString::fromStdString(notification.alertBody);
        std::weak_ptr<std::vector<unsigned>> shown = shownNotificationIds_;
        QDBusConnection connection = *bus;
        QObject* context = bus_.get();
        auto notify = [connection, context, shown, actions, body](bool bodyIsMarkup) mutable {
            // A service that reads markup in bodies gets the text escaped: an alert's text may
            // carry a station's name or a server's words, which are shown as they are.
            QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                               kNotificationsService, "Notify");
            call << QString("Corvane") << uint(0) << QString() << QString("Corvane")
                 << (bodyIsMarkup ? body.toHtmlEscaped() : body) << actions << QVariantMap() << int(-1);
            auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), context);
            QObject::connect(
                watcher, &QDBusPendingCallWatcher::finished, watcher, [shown](QDBusPendingCallWatcher* w) {
                    QDBusPendingReply<uint> reply = *w;
                    if (reply.isError())
                        log("Application: notification not shown: %s", w->error().message().toUtf8().constData());
                    else if (auto ids = shown.lock())
                        ids->push_back(reply.value()); // kept so that it can be withdrawn later
                    w->deleteLater();
                });
        };
        if (notificationBodyMarkup_) {
            notify(*notificationBodyMarkup_);
        } else {
            // Asked once, without waiting on the window's thread; a service that does not
            // answer is taken at its word for plain text.
            QDBusMessage ask = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                              kNotificationsService, "GetCapabilities");
            auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(ask, 5000), context);
            std::weak_ptr<bool> alive = alive_;
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                             [this, alive, notify](QDBusPendingCallWatcher* w) mutable {
                                 QDBusPendingReply<QStringList> reply = *w;
                                 const bool markup =
                                     !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
                                 if (!alive.expired() && !notificationBodyMarkup_)
                                     notificationBodyMarkup_ = markup;
                                 notify(markup);
                                 w->deleteLater();
                             });
        }
        request.deliveredOverBus = true;
    } else {
        log("Application: no session bus; notification: %s", notification.alertBody.c_str());
    }
    requests_.push_back(request);
}

void Application::cancelAllLocalNotifications() {
    requests_.push_back({DesktopRequest::Kind::CancelNotifications, {}, {}, false});
    auto bus = sessionBus();
    if (!bus) {
        shownNotificationIds_->clear();
        return;
    }
    for (const unsigned id : *shownNotificationIds_) {
        QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                           kNotificationsService, "CloseNotification");
        call << uint(id);
        bus->call(call, QDBus::NoBlock);
    }
    shownNotificationIds_->clear();
    requests_.back().deliveredOverBus = true;
}

namespace {

// Schemes that reach local files, folders and shares (file managers mount these) or the web
// engine's own internals: never opened from outside data, not even from a user's click.
bool isLocalScheme(const QString& scheme) {
    static const QStringList local = {
        "file",     "smb",     "cifs",  "nfs",        "afp",         "sftp",        "ftp",   "ftps",
        "dav",      "davs",    "webdav", "webdavs",   "ssh",         "fish",        "trash", "recent",
        "computer", "network", "admin", "burn",       "mtp",         "gphoto2",     "archive", "applications",
        "data",     "javascript", "vbscript", "about", "blob",       "filesystem",  "view-source", "chrome",
        "chrome-extension", "devtools", "qrc", "resource", "x-gvfs-notify", "desktop", "ghelp", "help", "man", "info",
    };
    // The desktop's file layer names its places "x-gvfs-..." (the trash, mounts): local too.
    return local.contains(scheme) || scheme.startsWith(QLatin1String("x-gvfs-"));
}

QStringList& ownSchemes() {
    static QStringList schemes;
    return schemes;
}

// At most this much of an outside address is quoted back to the user.
QString shown(const std::string& url) {
    QString text = QString::fromStdString(url);
    if (text.size() > 200)
        text = text.left(200) + QChar(0x2026);
    return text;
}

void tellUser(const QString& title, const QString& message) {
    AlertView::create(title.toStdString(), message.toStdString(), {}, "OK")->show();
}

// What the desktop lacks when nothing opened an address of this scheme.
void tellNoProgram(const std::string& url, const QString& scheme) {
    if (scheme == QLatin1String("mailto"))
        tellUser(QStringLiteral("Cannot Send Mail"),
                 QStringLiteral("No mail program is set up on this desktop, so the mail could not be written."));
    else if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        tellUser(QStringLiteral("Cannot Open Link"),
                 QStringLiteral("No web browser is set up on this desktop to open %1").arg(shown(url)));
    else
        tellUser(QStringLiteral("Cannot Open Link"),
                 QStringLiteral("No program on this desktop opens \"%1:\" addresses such as %2")
                     .arg(scheme, shown(url)));
}

// The question before an address leaves for another application: "Open" hands it over.
class OpenQuestion : public AlertViewDelegate {
public:
    OpenQuestion(Application* app, std::weak_ptr<bool> alive, std::string url, QString scheme,
                 std::function<bool(Application*, const std::string&, const QString&)> handOver)
        : app_(app), alive_(std::move(alive)), url_(std::move(url)), scheme_(std::move(scheme)),
          handOver_(std::move(handOver)) {}
    void clickedButtonAtIndex(AlertView&, int buttonIndex) override {
        if (buttonIndex == 1 && !alive_.expired())
            handOver_(app_, url_, scheme_);
        else
            log("Application: the user kept %s from leaving the program", url_.c_str());
    }

private:
    Application* app_;
    std::weak_ptr<bool> alive_;
    std::string url_;
    QString scheme_;
    std::function<bool(Application*, const std::string&, const QString&)> handOver_;
};

} // namespace

void Application::declareOwnScheme(const std::string& scheme) {
    const QString lower = QString::fromStdString(scheme).toLower();
    if (!ownSchemes().contains(lower))
        ownSchemes().append(lower);
}

bool Application::isOwnScheme(const std::string& scheme) {
    return ownSchemes().contains(QString::fromStdString(scheme).toLower());
}

bool Application::asksFirst(const std::string& url, URLOrigin origin) {
    if (origin != URLOrigin::PageClick || !mayOpenURL(url, origin))
        return false;
    const QString scheme = QUrl(QString::fromStdString(url)).scheme().toLower();
    return scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
           scheme != QLatin1String("mailto");
}

bool Application::mayOpenURL(const std::string& url, URLOrigin origin) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // Only a real address with a scheme; anything else (an option-looking text, a bare path to a
    // file) stays here.
    if (url.empty() || !parsed.isValid() || parsed.scheme().isEmpty() || parsed.isLocalFile())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !parsed.host().isEmpty();
    switch (origin) {
    case URLOrigin::Program:
        return false;
    case URLOrigin::Mail:
        return scheme == QLatin1String("mailto");
    case URLOrigin::PageClick:
        return !isLocalScheme(scheme) && !ownSchemes().contains(scheme);
    }
    return false;
}

bool Application::openURL(const std::string& url, URLOrigin origin) {
    DesktopRequest request{DesktopRequest::Kind::OpenURL, {}, url, false};
    requests_.push_back(request);
    if (!mayOpenURL(url, origin)) {
        log("Application: not opened outside the program: %s", url.c_str());
        const QString text = shown(url);
        const QString scheme = QUrl(QString::fromStdString(url)).scheme().toLower();
        if (url.empty())
            return false;
        if (!scheme.isEmpty() && ownSchemes().contains(scheme))
            tellUser(QStringLiteral("Link Not Opened"),
                     QStringLiteral("\"%1:\" addresses are Corvane's own and are never handed to another "
                                    "application: %2")
                         .arg(scheme, text));
        else
            tellUser(QStringLiteral("Link Not Opened"),
                     origin == URLOrigin::PageClick
                         ? QStringLiteral("Local files and folders are never opened from a page: %1").arg(text)
                     : origin == URLOrigin::Mail
                         ? QStringLiteral("Corvane hands only web pages and mail to the desktop; this address is neither: %1").arg(text)
                         : QStringLiteral("Corvane hands only web pages to the desktop; this address is not one: %1").arg(text));
        return false;
    }
    const QString scheme = QUrl(QString::fromStdString(url)).scheme().toLower();
    if (asksFirst(url, origin)) {
        askBeforeOpening(url, scheme);
        return false;
    }
    return handOver(url, scheme);
}

void Application::askBeforeOpening(const std::string& url, const QString& scheme) {
    if (auto up = openQuestionAlert_.lock(); up && up->isVisible()) {
        log("Application: a question is up already; not asked about %s", url.c_str());
        return;
    }
    openQuestion_ = std::make_shared<OpenQuestion>(
        this, alive_, url, scheme,
        [](Application* app, const std::string& u, const QString& s) { return app->handOver(u, s); });
    auto alert = AlertView::create(
        kOpenQuestionTitle,
        QStringLiteral("This link is a \"%1:\" address, which Corvane does not open itself. Another "
                       "application on this desktop would be started with it:\n\n%2")
            .arg(scheme, shown(url))
            .toStdString(),
        openQuestion_, "Cancel", {"Open"});
    alert->setCancelIsDefault(true); // Return alone never starts another program
    openQuestionAlert_ = alert;
    alert->show();
}

bool Application::handOver(const std::string& url, const QString& scheme) {
    if (openURLHandler_) {
        const bool taken = openURLHandler_(url);
        if (!taken)
            tellNoProgram(url, scheme);
        return taken;
    }
    // xdg-open waits for the program it starts when that program stays in front, so its answer
    // is awaited without holding up the window; its error lines go to our standard error.
    auto* process = new QProcess(bus_.get());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::finished, process,
                     [process, url, scheme](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) {
                             log("Application: xdg-open ended with %d for %s", code, url.c_str());
                             tellNoProgram(url, scheme);
                         }
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, url, scheme](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        log("Application: xdg-open could not be started for %s", url.c_str());
        tellNoProgram(url, scheme);
        process->deleteLater();
    });
    process->start(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
    return true;
}

} // namespace platform::ui

#include "Application.moc"
