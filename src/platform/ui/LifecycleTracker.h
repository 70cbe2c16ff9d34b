#pragma once
// The application's life-cycle state machine, kept apart from any window system so that the
// mapping from desktop events to the delegate's handlers can be tested on its own.
//
// The desktop reports three independent facts: whether our window has the focus, whether it
// is on screen (not hidden or minimised), and whether the session is locked. The tracker turns
// them into the phone-style states Active, Inactive and Background and answers, for each
// event, the handler calls that move from the old state to the new one:
//   Active     -> Inactive    willResignActive
//   Active     -> Background  willResignActive, didEnterBackground
//   Inactive   -> Background  didEnterBackground
//   Background -> Inactive    willEnterForeground
//   Background -> Active      willEnterForeground, didBecomeActive
//   Inactive   -> Active      didBecomeActive
//   any        -> quit        willTerminate (once; every later event is ignored)
// Background is "hidden or locked"; outside it, Active is "focused". The tracker starts
// Inactive and on screen (launch has just run), so the first focus gives didBecomeActive.
//
// Main thread only (it holds no lock).
#include <string>
#include <vector>

namespace platform::ui {

enum class LifecycleEvent { Active, Inactive, Hidden, Shown, Locked, Unlocked, Quit };

enum class LifecycleCall {
    WillResignActive,
    DidEnterBackground,
    WillEnterForeground,
    DidBecomeActive,
    WillTerminate,
};

enum class LifecycleState { Active, Inactive, Background, Terminated };

class LifecycleTracker {
public:
    // Applies one event and answers the handler calls due, in order (often none).
    std::vector<LifecycleCall> handle(LifecycleEvent event);
    LifecycleState state() const { return state_; }

    static const char* name(LifecycleCall call);
    static const char* name(LifecycleEvent event);

private:
    LifecycleState state_ = LifecycleState::Inactive;
    bool focused_ = false;
    bool hidden_ = false;
    bool locked_ = false;
};

} // namespace platform::ui
