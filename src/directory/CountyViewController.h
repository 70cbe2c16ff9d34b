#pragma once
// The county screen: the feeds of one county, loaded into that County record's feed list in
// place. A tap opens a new player on the tapped Feed record itself, so what the player fills in
// stays in the list; "Menu" goes back to the main menu.
//
// The list is loaded once, synchronously, while the view loads; when its answer cannot be read
// the screen shows what was read and the short "No content found" alert. Media keys reach the
// playing stream while the screen is on top (RemoteControlForwarding.h). Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/TableViewController.h"

#include <memory>

class County;

class CountyViewController : public RemoteControlled<platform::ui::TableViewController> {
public:
    CountyViewController();
    ~CountyViewController() override;

    const std::shared_ptr<County>& county() const { return county_; }
    void setCounty(std::shared_ptr<County> county) { county_ = std::move(county); }

    void viewDidLoad() override;
    // Pops to the main menu, with animation.
    void backToMenu();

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
    std::shared_ptr<County> county_;
};
