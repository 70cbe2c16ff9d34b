#pragma once
// The shared application object: the one place that connects the program to the desktop.
//
// It owns the application delegate, runs its start-up, turns the desktop's window and session
// events into the delegate's life-cycle calls (mapping in Application.cpp and
// LifecycleTracker.h), keeps the screen awake on request, presents local notifications and
// opens addresses in the user's programs.
//
// Desktop services are reached over the session D-Bus when there is one:
//   idle timer      org.freedesktop.ScreenSaver Inhibit / UnInhibit
//   notifications   org.freedesktop.Notifications Notify (app name "Corvane", the action's
//                   label on the default action)
//   session lock    org.freedesktop.ScreenSaver ActiveChanged
// Without a session bus each request is written to the log instead. Every request is also
// kept in a list that tests read (desktopRequests()).
//
// One instance at a time; create it on the main thread after the QApplication, and use it
// on the main thread only.
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/LifecycleTracker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QString;

namespace platform::ui {

struct LocalNotification {
    std::string alertBody;
    std::string alertAction;
};

// Where an address that is to leave the program came from; it decides which schemes may go.
enum class URLOrigin {
    // Built by the program, or sent by a server, a store or a list (a station's relay host, a
    // song link, a menu message): web pages (http, https) only.
    Program,
    // A mail the user asked to write (share by mail, mail a page): web pages and "mailto".
    Mail,
    // A link the user clicked on a page (the browser, the tools page): web pages and mail at
    // once; another application's scheme ("tel:", "steam:", ...) only after the user has said
    // yes to a question that names it; never local files, folders, shares, the web engine's
    // internals or the program's own schemes.
    PageClick,
};

// A request the application made of the desktop (for tests and diagnostics).
struct DesktopRequest {
    enum class Kind { Notification, Inhibit, UnInhibit, OpenURL, CancelNotifications };
    Kind kind;
    LocalNotification notification; // Notification
    std::string url;                // OpenURL
    bool deliveredOverBus = false;  // false: logged (no bus, or the service refused)
};

class ApplicationBus;
class AlertView;
class AlertViewDelegate;

class Application {
public:
    explicit Application(std::shared_ptr<ApplicationDelegate> delegate);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* shared();
    ApplicationDelegate* delegate() const { return delegate_.get(); }

    // Runs the delegate's start-up once and starts passing life-cycle events to it.
    bool launch();
    // launch(), then the main loop; answers the loop's exit code.
    int run();

    // Feeds one desktop event into the life-cycle mapping. The window, Qt's application
    // state and the session bus call this; tests call it to play a sequence of events.
    // Ignored before launch().
    void handleLifecycleEvent(LifecycleEvent event);
    LifecycleState lifecycleState() const { return tracker_.state(); }

    // true keeps the screen saver and screen lock away while the program runs.
    void setIdleTimerDisabled(bool disabled);
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }

    void presentLocalNotificationNow(const LocalNotification& notification);
    // Withdraws every notification this application has shown and that is still on screen
    // (org.freedesktop.Notifications CloseNotification).
    void cancelAllLocalNotifications();

    // The one door from the program to the desktop for addresses. Checks the address against
    // its origin (mayOpenURL), then hands it to the user's default program (xdg-open, started
    // with an argument list, never through a shell). Answers whether it was handed over. The
    // user is told in an alert when an address is refused, or when the desktop has no program
    // for it (xdg-open missing, or ending with an error).
    //
    // An address that needs the user's word first (asksFirst) is not handed over yet (the
    // answer is false): the question kOpenQuestionTitle, naming the scheme, offers "Cancel" and
    // "Open", and only "Open" hands it over. One question at a time: another address that needs
    // one while it is up is dropped.
    bool openURL(const std::string& url, URLOrigin origin = URLOrigin::Program);
    static constexpr const char* kOpenQuestionTitle = "Open in another application?";
    // Whether an address of this origin may reach the desktop, maybe after the user's word
    // (pure; any thread once the program's own schemes are declared).
    static bool mayOpenURL(const std::string& url, URLOrigin origin);
    // Whether that address reaches the desktop only after the user's word: a clicked link of a
    // scheme other than http, https and mailto.
    static bool asksFirst(const std::string& url, URLOrigin origin);

    // Schemes that the program answers itself (a tools page's commands, the browser's stream
    // links): they mean something only inside the program and never reach the desktop, whoever
    // asks. Declared before the main loop starts (static initialisers of the screens that
    // answer them); compared without regard to case.
    static void declareOwnScheme(const std::string& scheme);
    static bool isOwnScheme(const std::string& scheme);
    // Replaces xdg-open (tests): gets the address, answers whether a program took it (false
    // stands for a desktop without one).
    void setOpenURLHandler(std::function<bool(const std::string&)> handler) {
        openURLHandler_ = std::move(handler);
    }

    // Remote-control (media key) registration: the player screen registers while it controls
    // a stream; the now-playing service uses this flag to decide whether to answer commands.
    void beginReceivingRemoteControlEvents() { receivingRemoteControlEvents_ = true; }
    void endReceivingRemoteControlEvents() { receivingRemoteControlEvents_ = false; }
    bool isReceivingRemoteControlEvents() const { return receivingRemoteControlEvents_; }

    const std::vector<DesktopRequest>& desktopRequests() const { return requests_; }
    void clearDesktopRequests() { requests_.clear(); }

private:
    bool handOver(const std::string& url, const QString& scheme);
    void askBeforeOpening(const std::string& url, const QString& scheme);

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::unique_ptr<ApplicationBus> bus_;
    LifecycleTracker tracker_;
    bool launched_ = false;
    bool idleTimerDisabled_ = false;
    unsigned inhibitCookie_ = 0; // non-zero while the screen saver is inhibited over the bus
    bool receivingRemoteControlEvents_ = false;
    std::function<bool(const std::string&)> openURLHandler_;
    std::vector<DesktopRequest> requests_;
    // The question before an address goes to another application, while it is up.
    std::shared_ptr<AlertViewDelegate> openQuestion_;
    std::weak_ptr<AlertView> openQuestionAlert_;
    std::optional<bool> notificationBodyMarkup_; // the notification service's answer, once asked
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::vector<unsigned>> shownNotificationIds_ = std::make_shared<std::vector<unsigned>>();
};

} // namespace platform::ui
