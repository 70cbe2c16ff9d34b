#include "platform/ui/LifecycleTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;
using E = LifecycleEvent;

namespace {

struct Case {
    const char* what;
    std::vector<LifecycleEvent> events;
    std::string expected; // handler calls of the whole sequence, space separated
};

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
    const std::vector<Case> cases = {
        {"first focus after launch", {E::Active}, active},
        {"shown at launch changes nothing", {E::Shown}, ""},
        {"focus lost and regained without background",
         {E::Active, E::Inactive, E::Active},
         active + " " + resign + " " + active},
        {"minimised while in front", {E::Active, E::Hidden}, active + " " + resign + " " + bg},
        {"minimised after losing focus",
         {E::Active, E::Inactive, E::Hidden},
         active + " " + resign + " " + bg},
        {"restored: foreground then active",
         {E::Active, E::Inactive, E::Hidden, E::Shown, E::Active},
         active + " " + resign + " " + bg + " " + fg + " " + active},
        {"restored while still focused",
         {E::Active, E::Hidden, E::Shown},
         active + " " + resign + " " + bg + " " + fg + " " + active},
        {"session lock and unlock",
         {E::Active, E::Locked, E::Inactive, E::Unlocked, E::Active},
         active + " " + resign + " " + bg + " " + fg + " " + active},
        {"unlocked while still hidden stays in background",
         {E::Active, E::Hidden, E::Locked, E::Unlocked},
         active + " " + resign + " " + bg},
        {"repeated events are idempotent",
         {E::Active, E::Active, E::Hidden, E::Hidden},
         active + " " + resign + " " + bg},
        {"quit from front", {E::Active, E::Quit}, active + " " + term},
        {"quit once, nothing after",
         {E::Active, E::Quit, E::Quit, E::Hidden, E::Active},
         active + " " + term},
        {"quit from background", {E::Hidden, E::Quit}, bg + " " + term},
    };
    for (const auto& c : cases)
        EXPECT_EQ(play(c.events), c.expected) << c.what;
}

TEST(LifecycleTracker, ManyTripsEndWhereTheyStarted) {
    LifecycleTracker tracker;
    tracker.handle(E::Active);
    for (int i = 0; i < 20; ++i) {
        tracker.handle(i % 2 ? E::Hidden : E::Locked);
        EXPECT_EQ(tracker.state(), LifecycleState::Background);
        tracker.handle(i % 2 ? E::Shown : E::Unlocked);
        EXPECT_EQ(tracker.state(), LifecycleState::Active);
    }
}
