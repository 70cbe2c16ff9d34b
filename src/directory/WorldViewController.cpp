/*
 * Makes a new DataController each time the view loads and reads the country rows from it through
 * countOfList and objectInListAtIndex. The controller also holds the alert to show when its answer
 * could not be read. The row count is 0 while no controller is set. Cells and taps use the
 * controller without checking it, because rows exist only once it is set.
 */
#include "directory/WorldViewController.h"

#include "directory/Country.h"
#include "directory/CountryViewController.h"
#include "directory/DataController.h"
#include "directory/DirectoryRows.h"
#include "platform/ui/NavigationController.h"

using namespace platform::ui;

WorldViewController::WorldViewController() = default;
WorldViewController::~WorldViewController() = default;

void WorldViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setTitle("World");
    DirectoryRows::makeBackgroundWhite(tableView());
    // Replaces any controller set before the view loaded, so the list shown is always the one
    // loaded here.
    setDataController(std::make_shared<DataController>());
    tableView().reloadData();
    if (dataController_->alert())
        DirectoryRows::showAlert(*dataController_->alert());
}

int WorldViewController::numberOfRowsInSection(TableView&, int) {
    // No controller yet gives 0 rows, so the table asks for no cells before the load.
    return dataController_ ? int(dataController_->countOfList()) : 0;
}

std::shared_ptr<TableViewCell> WorldViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                          const IndexPath& indexPath) {
    auto cell = DirectoryRows::dequeueCell(tableView);
    cell->textLabel().setText(
        dataController_->objectInListAtIndex(size_t(indexPath.row))->cname().value_or(""));
    return cell;
}

std::string WorldViewController::titleForHeaderInSection(TableView&, int) {
    return "Pick a Country";
}

void WorldViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto next = std::make_shared<CountryViewController>();
    // The Country record is shared with the new screen, so states it loads into that record stay
    // in this list.
    next->setCountry(dataController_->objectInListAtIndex(size_t(indexPath.row)));
    if (navigationController())
        navigationController()->pushViewController(next, true);
    tableView.deselectRowAtIndexPath(indexPath, true);
}
