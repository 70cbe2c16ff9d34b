#pragma once
// The world screen: the directory's countries. A tap opens the country screen on the tapped
// Country record itself, so the states that screen loads stay in this list's record.
//
// The list is loaded once, synchronously, while the view loads (a new DataController each time);
// when its answer cannot be read the screen shows what was read and the long "No content found"
// alert. Media keys reach the playing stream while the screen is on top
// (RemoteControlForwarding.h). Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/TableViewController.h"

#include <memory>

class DataController;

class WorldViewController : public RemoteControlled<platform::ui::TableViewController> {
public:
    WorldViewController();
    ~WorldViewController() override;

    const std::shared_ptr<DataController>& dataController() const { return dataController_; }
    void setDataController(std::shared_ptr<DataController> controller) {
        dataController_ = std::move(controller);
    }

    void viewDidLoad() override;

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    cellForRowAtIndexPath(platform::ui::TableView& tableView,
                          const platform::ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<DataController> dataController_;
};
