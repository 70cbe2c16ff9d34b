/*
 * Checks LifecycleTracker, which turns desktop events such as focus, hide, show, lock and quit
 * into the application handler calls named by LifecycleTracker::name. The table test plays each
 * event list through a fresh tracker and compares the names it returned, joined by spaces, with
 * the expected text. The second test drives one tracker through twenty trips to the background and
 * back, and reads state() after each step.
 */
#include "platform/ui/LifecycleTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;
using E = LifecycleEvent;

namespace {

// One row of the table. An empty expected string means the whole sequence must produce no handler
// call.
struct Case {
    const char* what;
    std::vector<LifecycleEvent> events;
    std::string expected; // handler calls of the whole sequence, space separated
};

// Each call builds its own tracker, so no case sees state left by an earlier one. handle may
// return zero, one or several calls for one event, and they are appended in the order returned.
std::string play(const std::vector<LifecycleEvent>& events) {
    LifecycleTracker tracker;
    std::string out;
    for (auto event : events)
        for (auto call : tracker.handle(event))
            out += std::string(out.empty() ? "" : " ") + LifecycleTracker::name(call);
    return out;
}

} // namespace

TEST(LifecycleTracker, MapsDesktopEventsToHandlerCalls) {
    const std::string resign = "applicationWillResignActive", bg = "applicationDidEnterBackground",
                      fg = "applicationWillEnterForeground", active = "applicationDidBecomeActive",
                      term = "applicationWillTerminate";
    // Read the rows as state changes. For example, Hidden, Inactive, Shown must give resign and
    // background on the hide, then foreground and active on the show, even though focus was lost
    // while hidden. Quit ends the tracker: after the first Quit, later events add nothing.
    const std::vector<Case> cases = {
        {"focus changes call nothing", {E::Active, E::Inactive, E::Active, E::Inactive}, ""},
        {"shown at launch changes nothing", {E::Shown}, ""},
        {"minimised while in front", {E::Active, E::Hidden}, resign + " " + bg},
        {"minimised after losing focus", {E::Inactive, E::Hidden}, resign + " " + bg},
        {"restored: foreground then active",
         {E::Inactive, E::Hidden, E::Shown, E::Active},
         resign + " " + bg + " " + fg + " " + active},
        {"restored without the focus is in front",
         {E::Hidden, E::Inactive, E::Shown},
         resign + " " + bg + " " + fg + " " + active},
        {"session lock and unlock",
         {E::Active, E::Locked, E::Inactive, E::Unlocked},
         resign + " " + bg + " " + fg + " " + active},
        {"unlocked while still hidden stays in background",
         {E::Active, E::Hidden, E::Locked, E::Unlocked},
         resign + " " + bg},
        {"repeated events are idempotent", {E::Hidden, E::Hidden, E::Shown, E::Shown}, resign + " " + bg + " " + fg + " " + active},
        {"quit from front", {E::Active, E::Quit}, term},
        {"quit once, nothing after", {E::Quit, E::Quit, E::Hidden, E::Active}, term},
        {"quit from background", {E::Hidden, E::Quit}, resign + " " + bg + " " + term},
    };
    // The case's text is printed on failure, so a wrong row can be found among the twelve.
    for (const auto& c : cases)
        EXPECT_EQ(play(c.events), c.expected) << c.what;
}

TEST(LifecycleTracker, ManyTripsEndWhereTheyStarted) {
    LifecycleTracker tracker;
    tracker.handle(E::Active);
    for (int i = 0; i < 20; ++i) {
        // Even i goes through Locked/Unlocked and odd i through Hidden/Shown. The two roads
        // alternate, so state must return to Active whichever road was taken last.
        tracker.handle(i % 2 ? E::Hidden : E::Locked);
        EXPECT_EQ(tracker.state(), LifecycleState::Background);
        tracker.handle(i % 2 ? E::Shown : E::Unlocked);
        EXPECT_EQ(tracker.state(), LifecycleState::Active);
    }
}
