/*
 * Maps desktop events to phone-style life-cycle calls. handle() updates two flags, hidden and
 * locked, derives the wanted state from them and returns the calls that lead from the old state to
 * it. Quit ends the machine, and every later event gets no calls. name() gives each call and event
 * a printable name.
 */
#include "platform/ui/LifecycleTracker.h"

namespace platform::ui {

std::vector<LifecycleCall> LifecycleTracker::handle(LifecycleEvent event) {
    std::vector<LifecycleCall> calls;
    if (state_ == LifecycleState::Terminated)
        return calls;
    switch (event) {
    case LifecycleEvent::Active:
    case LifecycleEvent::Inactive:
        return calls; // the focus says nothing about whether the window can be seen
    case LifecycleEvent::Hidden:
        hidden_ = true;
        break;
    case LifecycleEvent::Shown:
        hidden_ = false;
        break;
    case LifecycleEvent::Locked:
        locked_ = true;
        break;
    case LifecycleEvent::Unlocked:
        locked_ = false;
        break;
    case LifecycleEvent::Quit:
        state_ = LifecycleState::Terminated;
        calls.push_back(LifecycleCall::WillTerminate);
        return calls;
    }

    // Either flag alone means Background, so both must clear before the app is Active again:
    // hidden, then locked, then shown stays Background until unlocked.
    const LifecycleState target = (hidden_ || locked_) ? LifecycleState::Background : LifecycleState::Active;
    // A repeated event, or one that leaves this result unchanged, calls nothing.
    if (target == state_)
        return calls;
    // Leaving the old state comes before entering the new one, so Active to Background gives
    // WillResignActive and then DidEnterBackground.
    if (state_ == LifecycleState::Active)
        calls.push_back(LifecycleCall::WillResignActive);
    if (state_ == LifecycleState::Background)
        calls.push_back(LifecycleCall::WillEnterForeground);
    if (target == LifecycleState::Background)
        calls.push_back(LifecycleCall::DidEnterBackground);
    if (target == LifecycleState::Active)
        calls.push_back(LifecycleCall::DidBecomeActive);
    state_ = target;
    return calls;
}

const char* LifecycleTracker::name(LifecycleCall call) {
    switch (call) {
    case LifecycleCall::WillResignActive:
        return "applicationWillResignActive";
    case LifecycleCall::DidEnterBackground:
        return "applicationDidEnterBackground";
    case LifecycleCall::WillEnterForeground:
        return "applicationWillEnterForeground";
    case LifecycleCall::DidBecomeActive:
        return "applicationDidBecomeActive";
    case LifecycleCall::WillTerminate:
        return "applicationWillTerminate";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

const char* LifecycleTracker::name(LifecycleEvent event) {
    switch (event) {
    case LifecycleEvent::Active:
        return "active";
    case LifecycleEvent::Inactive:
        return "inactive";
    case LifecycleEvent::Hidden:
        return "hidden";
    case LifecycleEvent::Shown:
        return "shown";
    case LifecycleEvent::Locked:
        return "locked";
    case LifecycleEvent::Unlocked:
        return "unlocked";
    case LifecycleEvent::Quit:
        return "quit";
    }
    return "?";
}

} // namespace platform::ui
