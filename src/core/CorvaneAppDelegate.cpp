#include "core/CorvaneAppDelegate.h"

namespace {
CorvaneAppDelegate* gShared = nullptr;
}

CorvaneAppDelegate::CorvaneAppDelegate() { gShared = this; }

CorvaneAppDelegate::~CorvaneAppDelegate() {
    if (gShared == this)
        gShared = nullptr;
}

CorvaneAppDelegate* CorvaneAppDelegate::shared() { return gShared; }

// Start-up and the life-cycle handlers are filled in with the application object.
bool CorvaneAppDelegate::didFinishLaunchingWithOptions(platform::ui::Application&) { return true; }
void CorvaneAppDelegate::applicationWillResignActive(platform::ui::Application&) {}
void CorvaneAppDelegate::applicationDidEnterBackground(platform::ui::Application&) {}
void CorvaneAppDelegate::applicationWillEnterForeground(platform::ui::Application&) {}
void CorvaneAppDelegate::applicationDidBecomeActive(platform::ui::Application&) {}
void CorvaneAppDelegate::applicationWillTerminate(platform::ui::Application&) {}
void CorvaneAppDelegate::presentAlertWithTitle(const platform::Notification&) {}
