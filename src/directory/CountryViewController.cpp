/*
 * Shows one country's states. The view load refills the Country record's state list synchronously,
 * the rows read straight from that list, and a tap hands the tapped State record to a new state
 * screen. The country must be set before the view loads, since every method dereferences it.
 */
#include "directory/CountryViewController.h"

#include "directory/Country.h"
#include "directory/DirectoryLoads.h"
#include "directory/DirectoryNavigation.h"
#include "directory/DirectoryRows.h"
#include "directory/State.h"
#include "directory/StateViewController.h"
#include "platform/ui/NavigationController.h"

using namespace platform::ui;

CountryViewController::CountryViewController() = default;
CountryViewController::~CountryViewController() = default;

void CountryViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // Before the rows exist: a palette change later would be copied into every row.
    DirectoryRows::makeBackgroundWhite(tableView());
    DirectoryNavigation::addMenuButton(*this);
    // The real synchronous loader blocks the main thread until the load returns; reloadData
    // follows so the rows show the refilled list.
    auto alert = DirectoryLoads::loadStates(*country_, &platform::URLLoader::sendSynchronousRequest);
    tableView().reloadData();
    setTitle(country_->cname().value_or(""));
    // The alert is shown after the reload, over whatever states were read before the error.
    if (alert)
        DirectoryRows::showAlert(*alert);
}

void CountryViewController::backToMenu() {
    DirectoryNavigation::backToMenu(*this);
}

int CountryViewController::numberOfRowsInSection(TableView&, int) {
    return int(country_->statelist().size());
}

std::shared_ptr<TableViewCell> CountryViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                            const IndexPath& indexPath) {
    auto cell = DirectoryRows::dequeueCell(tableView);
    cell->textLabel().setText(country_->statelist().at(size_t(indexPath.row))->cname().value_or(""));
    return cell;
}

std::string CountryViewController::titleForHeaderInSection(TableView&, int) {
    return "Pick a State";
}

void CountryViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto next = std::make_shared<StateViewController>();
    next->setState(country_->statelist().at(size_t(indexPath.row)));
    // Outside a navigation stack the tap opens nothing, but the row is still deselected.
    if (navigationController())
        navigationController()->pushViewController(next, true);
    tableView.deselectRowAtIndexPath(indexPath, true);
}
