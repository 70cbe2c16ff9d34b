#include "platform/ui/Application.h"

#include "platform/foundation/CurlGlobal.h"
#include "platform/foundation/Log.h"
#include "platform/ui/KeyboardUse.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <cstdlib>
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
        QObject::connect(core, &QCoreApplication::aboutToQuit, bus_.get(),
                         [this] { handleLifecycleEvent(LifecycleEvent::Quit); });
    bus_->listen();
    installKeyboardUse();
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

bool Application::openURL(const std::string& url) {
    DesktopRequest request{DesktopRequest::Kind::OpenURL, {}, url, false};
    requests_.push_back(request);
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // Only a real address with a scheme; anything else (an option-looking text) stays here.
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        log("Application: not an address, not opened: %s", url.c_str());
        return false;
    }
    if (openURLHandler_)
        return openURLHandler_(url);
    const bool started = QProcess::startDetached("xdg-open", {QString::fromStdString(url)});
    if (!started)
        log("Application: xdg-open could not be started for %s", url.c_str());
    return started;
}

} // namespace platform::ui

#include "Application.moc"
