/*
 * Shows one county's feeds. The view load refills the County record's feed list synchronously, and
 * each row and its height come from the Feed at that index. A tap opens a player on that same Feed
 * record. The county must be set before the view loads, since every method dereferences it.
 */
#include "directory/CountyViewController.h"

#include "core/Feed.h"
#include "directory/County.h"
#include "directory/DirectoryLoads.h"
#include "directory/DirectoryNavigation.h"
#include "directory/DirectoryRows.h"
#include "platform/ui/NavigationController.h"
#include "player/FeedViewController.h"

using namespace platform::ui;

CountyViewController::CountyViewController() = default;
CountyViewController::~CountyViewController() = default;

void CountyViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // Before the rows exist: a palette change later would be copied into every row.
    DirectoryRows::makeBackgroundWhite(tableView());
    DirectoryNavigation::addMenuButton(*this);
    // Blocks the main thread until the load returns; reloadData follows so the rows show the
    // refilled list, and the alert comes last, over what was read.
    auto alert = DirectoryLoads::loadCountyFeeds(*county_, &platform::URLLoader::sendSynchronousRequest);
    tableView().reloadData();
    setTitle(county_->cname().value_or(""));
    if (alert)
        DirectoryRows::showAlert(*alert);
}

void CountyViewController::backToMenu() {
    DirectoryNavigation::backToMenu(*this);
}

int CountyViewController::numberOfRowsInSection(TableView&, int) {
    return int(county_->feedlist().size());
}

std::shared_ptr<TableViewCell> CountyViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                           const IndexPath& indexPath) {
    auto cell = DirectoryRows::dequeueCell(tableView);
    const Feed& feed = *county_->feedlist().at(size_t(indexPath.row));
    // The description is passed apart from the Feed; an unset one becomes an empty label.
    DirectoryRows::configureFeedCell(*cell, feed.cdescr().value_or(""), feed);
    return cell;
}

std::string CountyViewController::titleForHeaderInSection(TableView&, int) {
    return "Pick a Source";
}

double CountyViewController::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const Feed& feed = *county_->feedlist().at(size_t(indexPath.row));
    // The height is computed from the same description and the feed's status image, the inputs of
    // the cell's content.
    return DirectoryRows::rowHeight(feed.cdescr(), tableView, DirectoryRows::statusImageName(feed));
}

void CountyViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto player = std::make_shared<FeedViewController>();
    player->setFeed(county_->feedlist().at(size_t(indexPath.row)));
    // Outside a navigation stack the player is made but never shown; the row is deselected either
    // way.
    if (navigationController())
        navigationController()->pushViewController(player, true);
    tableView.deselectRowAtIndexPath(indexPath, true);
}
