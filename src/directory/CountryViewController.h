#pragma once
// The country screen: the states of one country, loaded into that Country record's state list
// (in place, so the world screen's record carries them too). A tap opens the state screen on the
// tapped State record; "Menu" goes back to the main menu.
//
// The list is loaded once, synchronously, while the view loads; when its answer cannot be read
// the screen shows what was read and the short "No content found" alert. Media keys reach the
// playing stream while the screen is on top (RemoteControlForwarding.h). Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/TableViewController.h"

#include <memory>

class Country;

class CountryViewController : public RemoteControlled<platform::ui::TableViewController> {
public:
    CountryViewController();
    ~CountryViewController() override;

    const std::shared_ptr<Country>& country() const { return country_; }
    void setCountry(std::shared_ptr<Country> country) { country_ = std::move(country); }

    void viewDidLoad() override;
    // Pops to the main menu, with animation.
    void backToMenu();

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    cellForRowAtIndexPath(platform::ui::TableView& tableView,
                          const platform::ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<Country> country_;
};
