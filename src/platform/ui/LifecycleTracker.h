#pragma once
// The application's life-cycle state machine, kept apart from any window system so that the
// mapping from desktop events to the delegate's handlers can be tested on its own.
//
// The desktop reports three independent facts: whether our window has the focus, whether it
// is on screen (not hidden or minimised), and whether the session is locked. Only the last two
// decide: a window that is on screen in an unlocked session is in front, with or without the
// keyboard focus (the user is looking at it while typing in a terminal beside it). The tracker
// turns them into the phone-style states and answers, for each event, the handler calls that
// move from the old state to the new one:
//   Active     -> Background  willResignActive, didEnterBackground
//   Background -> Active      willEnterForeground, didBecomeActive
//   any        -> quit        willTerminate (once; every later event is ignored)
// Background is "hidden, minimised or locked"; everything else is Active. The tracker starts
// Active (launch has just shown the window, and the delegate counts itself visible), so focus
// changes and the window's first showing call nothing.
//
// Main thread only (it holds no lock).
#include <string>
#include <vector>

namespace platform::ui {

// Active and Inactive are focus changes: accepted, but they change nothing.
enum class LifecycleEvent { Active, Inactive, Hidden, Shown, Locked, Unlocked, Quit };

enum class LifecycleCall {
    WillResignActive,
    DidEnterBackground,
    WillEnterForeground,
    DidBecomeActive,
    WillTerminate,
};

enum class LifecycleState { Active, Background, Terminated };

class LifecycleTracker {
public:
    // Applies one event and answers the handler calls due, in order (often none).
    std::vector<LifecycleCall> handle(LifecycleEvent event);
    LifecycleState state() const { return state_; }

    static const char* name(LifecycleCall call);
    static const char* name(LifecycleEvent event);

private:
    LifecycleState state_ = LifecycleState::Active;
    bool hidden_ = false;
    bool locked_ = false;
};

} // namespace platform::ui
