// The delegate's start-up, its life-cycle handlers and the engine-alert observer. The store
// operations are in CorvaneAppDelegateStores.cpp.
#include "core/CorvaneAppDelegate.h"

#include "core/Bookmark.h"
#include "core/Fave.h"
#include "engine/StreamEngine.h"
#include "platform/audio/AudioSink.h"
#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AdNetworkClient.h"
#include "platform/ui/AdNetworkRegistration.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RatingPrompt.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

namespace {

CorvaneAppDelegate* gShared = nullptr;

// The program's identifiers at the two advertising networks and at the store. They are
// settings so that a build for another account needs no code change.
const char* const kAdSiteIdentifierKey = "adSiteIdentifier";
const char* const kAdSiteIdentifierDefault = "d3a1f07b5e9c4b2a8f6e1d0c7b3a5e91";
const char* const kAdAppKeyKey = "adAppKey";
const char* const kAdAppKeyDefault = "a7c2e9f1b4d84e6f9a3c5b7d1e0f2a64";
const char* const kRatingStoreIdentifierKey = "ratingStoreIdentifier";
const char* const kRatingStoreIdentifierDefault = "0000000000";

// How long the end of the program waits for a stream thread to finish its clean-up (a sound
// server that does not answer is left behind by the audio queue after its own patience).
constexpr double kStreamThreadsPatienceSeconds = 10.0;

} // namespace

CorvaneAppDelegate::CorvaneAppDelegate() {
    gShared = this;
}

CorvaneAppDelegate::~CorvaneAppDelegate() {
    // Normally termination has already stopped the observation; a delegate destroyed without
    // it (a test) must not leave a handler pointing at freed memory.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (gShared == this)
        gShared = nullptr;
}

CorvaneAppDelegate* CorvaneAppDelegate::shared() {
    return gShared;
}

bool CorvaneAppDelegate::didFinishLaunchingWithOptions(platform::ui::Application& application) {
    using namespace platform::ui;
    auto& defaults = platform::UserDefaults::standard();

    createEditableCopyOfDatabaseIfNeeded();
    initializeDatabase();
    createEditableCopyOfDatabaseIfNeeded2();
    initializeDatabase2();

    AdNetworkClient& adClient = AdNetworkClient::shared();
    adClient.initWithSiteIdentifier(
        defaults.stringWithDefault(kAdSiteIdentifierKey, kAdSiteIdentifierDefault));
    adClient.setTargetingLocation("San Francisco", "California", "USA");

    AdNetworkRegistration::sharedRegistration().setAppKey(
        defaults.stringWithDefault(kAdAppKeyKey, kAdAppKeyDefault));

    uiIsVisible = true;

    application.setIdleTimerDisabled(true);

    if (window && navigationController) {
        window->setRootViewController(navigationController);
        window->makeKeyAndVisible();
    } else {
        platform::logLine("CorvaneAppDelegate: no window or navigation controller to show");
    }

    // After the window: a question asked before it exists would stand in a window of its own,
    // beside the program's rather than over it.
    auto rating = RatingPrompt::shared();
    rating->setAppId(defaults.stringWithDefault(kRatingStoreIdentifierKey, kRatingStoreIdentifierDefault));
    rating->appLaunched(true);

    platform::NotificationCenter::defaultCenter().addObserver(
        this, SEPresentAlertWithTitleNotification, nullptr,
        [this](const platform::Notification& notification) { presentAlertWithTitle(notification); });

    // Without a sound server the stream still plays, to the null output; the user hears nothing
    // and is told why instead of being left with a silent "Streaming LIVE".
    platform::audio::setNoSoundServerHandler([] {
        platform::dispatchMain([] {
            if (platform::ui::Application::shared())
                platform::ui::AlertView::create(
                    "No Sound",
                    "No sound server (PulseAudio or PipeWire) answered, so Corvane plays without sound. "
                    "Start the desktop's sound server, then play the feed again.",
                    {}, "OK")
                    ->show();
        });
    });

    platform::setCurrentThreadName("Main Thread");

    // A store that can be read but not safely changed: the program goes on with what it could
    // read, and the user learns why changes to it will not be kept. One that another program
    // held past the wait is read again later; the user learns why the list is empty meanwhile.
    const auto tell = [this](const store::Failure& problem, const char* unchangeable, const char* notLoaded,
                             const char* what, const char* again) {
        if (problem.kind == store::Failure::Kind::Busy) {
            platform::log("%s: %s", notLoaded, problem.describe().c_str());
            if (uiIsVisible)
                platform::ui::AlertView::create(
                    notLoaded,
                    "Another program is using " + problem.file +
                        " right now, so Corvane could not read your " + what +
                        ". Corvane reads them again when you return to the menu or " + again +
                        ", once the other program has let go of the file; until then nothing in it is "
                        "changed.",
                    {}, "OK")
                    ->show();
        } else if (problem) {
            presentStoreFailure(unchangeable, problem);
        }
    };
    tell(favesProblem, "Favorites Cannot Be Changed", "Favorites Not Loaded", "favorites", "add a favorite");
    tell(bookmarksProblem, "Recordings Cannot Be Changed", "Recordings Not Loaded", "recordings",
         "save a recording");
    return true;
}

void CorvaneAppDelegate::applicationWillResignActive(platform::ui::Application&) {
    uiIsVisible = false;
}

void CorvaneAppDelegate::applicationDidEnterBackground(platform::ui::Application&) {
    uiIsVisible = false;
    platform::NotificationCenter::defaultCenter().post("createTimersNo", this);
}

void CorvaneAppDelegate::applicationWillEnterForeground(platform::ui::Application&) {
    platform::ui::RatingPrompt::shared()->appEnteredForeground(true);
    uiIsVisible = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post("createTimers", this);
    center.post("forceUIUpdate", this);
}

void CorvaneAppDelegate::applicationDidBecomeActive(platform::ui::Application&) {
    uiIsVisible = true;
}

void CorvaneAppDelegate::applicationWillTerminate(platform::ui::Application&) {
    uiIsVisible = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, SEPresentAlertWithTitleNotification, nullptr);
    platform::audio::setNoSoundServerHandler({});
    // Ending the program is leaving every screen for good: what a screen still holds (a running
    // recording) is saved now, while the stores are open, before the rows are written back.
    center.post(kApplicationWillTerminateNotification, this);
    // Ending the program ends the stream, as a stop does: its thread and the audio queue's
    // threads are gone before the stores and the application object.
    if (std::shared_ptr<StreamEngine> engine = std::exchange(streamer, nullptr))
        engine->stop();
    StreamEngine::joinStreamThreads(kStreamThreadsPatienceSeconds);
    for (const auto& fave : faves)
        if (store::Failure failure = fave->dehydrate())
            platform::log("Favourite \"%s\" not written at exit: %s", fave->cdescr().value_or("").c_str(),
                          failure.describe().c_str());
    for (const auto& bookmark : bookmarks)
        if (store::Failure failure = bookmark->dehydrate())
            platform::log("Recording \"%s\" not written at exit: %s", bookmark->text().value_or("").c_str(),
                          failure.describe().c_str());
}

void CorvaneAppDelegate::presentStoreFailure(const std::string& title, const store::Failure& failure) {
    const std::string message = failure.describe();
    platform::log("%s: %s", title.c_str(), message.c_str());
    if (uiIsVisible) {
        platform::ui::AlertView::create(title, message, {}, "OK")->show();
    } else if (auto* app = platform::ui::Application::shared()) {
        app->presentLocalNotificationNow({title + ": " + message, platform::localizedString("Open")});
    }
}

void CorvaneAppDelegate::releaseInterface() {
    window.reset();
    navigationController.reset();
    rootViewController.reset();
    // Screens and their views go through deferred deletions and main-queue tasks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CorvaneAppDelegate::presentAlertWithTitle(const platform::Notification& notification) {
    // On the engine's thread: copy the texts and leave the decision to the main thread, where
    // the visibility flag is read when the task runs, not now.
    std::string title = notification.value("title");
    std::string message = notification.value("message");
    platform::dispatchMain([this, title = std::move(title), message = std::move(message)] {
        if (gShared != this)
            return; // the delegate went away before the task ran
        if (uiIsVisible) {
            auto alert =
                platform::ui::AlertView::create(title, message, {}, platform::localizedString("Dismiss"));
            alert->show();
        } else if (platform::systemFrameworkVersionNumber() >=
                   platform::kFrameworkVersionWithMultitaskingFeatures) {
            if (auto* app = platform::ui::Application::shared())
                app->presentLocalNotificationNow({message, platform::localizedString("Open")});
        }
    });
}
