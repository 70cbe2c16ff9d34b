#pragma once
// What a test of real screens stands them in: a shown window holding a navigation stack over a
// plain root screen, and the application delegate the screens reach for (told the interface is
// visible). A fixture derives from this, calls showScreens() in its SetUp once its stand-in
// services and settings are in place, and closeScreens() in its TearDown before it puts those
// back, so that no screen outlives what it reads.
//
// Main thread only (the GUI test main runs the tests there).
#include "core/CorvaneAppDelegate.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ScreenStackTest : public ::testing::Test {
protected:
    void showScreens(const std::string& rootTitle) {
        delegate = std::make_shared<CorvaneAppDelegate>();
        delegate->uiIsVisible = true;
        root = std::make_shared<platform::ui::ViewController>();
        root->setTitle(rootTitle);
        navigation = std::make_shared<platform::ui::NavigationController>(root);
        window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    // Closes what a test left open (alerts, a playing engine) before the window and the stack
    // go, then lets the delegate go last: screens still being torn down may reach for it. Safe
    // after a SetUp that stopped before showScreens().
    void closeScreens() {
        for (auto& alert : platform::ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        if (delegate && delegate->streamer) {
            delegate->streamer->stop();
            delegate->streamer.reset();
        }
        window.reset();
        navigation.reset();
        delegate.reset();
    }

    // Runs the main loop until no timer is left (a closed screen's timers stop as it goes), at
    // most `seconds`; false when some timer still runs then.
    static bool waitForTimersToStop(double seconds) {
        return platform::runMainLoopUntil([] { return platform::Timer::activeCount() == 0; }, seconds);
    }

    template <class Screen> std::shared_ptr<Screen> top() {
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }

    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::shared_ptr<platform::ui::ViewController> root;
    std::shared_ptr<platform::ui::NavigationController> navigation;
    std::shared_ptr<platform::ui::Window> window;
};
