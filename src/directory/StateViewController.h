#pragma once
// The state screen: one State's counties ("cityOrCounty" is "county") or its most listened feeds
// (any other value, or none), loaded into that State record's lists in place. The mode is read
// afresh for every question the table asks, so rows, heights, header and taps always agree with
// the setting; only the screen's own mode button changes it while the screen is shown.
//
// The mode button ("Top Cities" over the counties, "Counties" over the feeds) writes the other
// mode and replaces this screen, without animation, by a new state screen on a fresh State with
// the same name, id and code: the back button still leads to the country screen.
//
// A tap on a county opens the county screen on that County record; a tap on a feed opens a new
// player on that Feed record itself, so what the player fills in stays in the list.
//
// The list is loaded once, synchronously, while the view loads; when its answer cannot be read
// the screen shows what was read and the short "No content found" alert. Media keys reach the
// playing stream while the screen is on top (RemoteControlForwarding.h). Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/TableViewController.h"

#include <memory>

class County;
class Feed;
class State;

class StateViewController : public RemoteControlled<platform::ui::TableViewController> {
public:
    StateViewController();
    ~StateViewController() override;

    const std::shared_ptr<State>& state() const { return state_; }
    void setState(std::shared_ptr<State> state) { state_ = std::move(state); }

    void viewDidLoad() override;
    // Pops to the main menu, with animation.
    void backToMenu();
    // The mode button's action: switches the mode and replaces this screen.
    void cityOrCounty();

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    cellForRowAtIndexPath(platform::ui::TableView& tableView,
                          const platform::ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    size_t feedCount() const;
    std::shared_ptr<County> countyAt(size_t row) const;
    std::shared_ptr<Feed> feedAt(size_t row) const;

    std::shared_ptr<State> state_;
};
