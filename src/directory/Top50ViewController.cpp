/*
 * Loads the top-100 list into feedlist_ while the view loads and answers every table question from
 * that vector. Rows are read with at(), which throws std::out_of_range past the end; the row count
 * comes from the same vector, so the rows the table asks for are in range. Cell and height both
 * build the same numbered text, so the measured height fits the label that is drawn.
 */
#include "directory/Top50ViewController.h"

#include "core/Feed.h"
#include "directory/DirectoryLoads.h"
#include "directory/DirectoryRows.h"
#include "platform/ui/NavigationController.h"
#include "player/FeedViewController.h"

using namespace platform::ui;

Top50ViewController::Top50ViewController() = default;
Top50ViewController::~Top50ViewController() = default;

void Top50ViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // Before the rows exist: a palette change later would be copied into every row.
    DirectoryRows::makeBackgroundWhite(tableView());
    // Loads into this screen's own list, synchronously, before reloadData reads it; the title is
    // set and any alert shown afterwards.
    auto alert = DirectoryLoads::loadTop100(feedlist_, &platform::URLLoader::sendSynchronousRequest);
    tableView().reloadData();
    setTitle("Top 100");
    if (alert)
        DirectoryRows::showAlert(*alert);
}

int Top50ViewController::numberOfRowsInSection(TableView&, int) {
    return int(feedlist_.size());
}

std::shared_ptr<TableViewCell> Top50ViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                          const IndexPath& indexPath) {
    auto cell = DirectoryRows::dequeueCell(tableView);
    const size_t row = size_t(indexPath.row);
    const Feed& feed = *feedlist_.at(row);
    // The row index is passed as is; row 0 with the name "Metro" becomes "1: Metro".
    DirectoryRows::configureFeedCell(*cell, DirectoryRows::numberedText(row, feed.cdescr()), feed);
    return cell;
}

std::string Top50ViewController::titleForHeaderInSection(TableView&, int) {
    return "Pick a Source";
}

double Top50ViewController::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const size_t row = size_t(indexPath.row);
    const Feed& feed = *feedlist_.at(row);
    // The height uses the same numbered text and status image as the cell, so the "N: " prefix is
    // counted when the row is measured.
    return DirectoryRows::rowHeight(DirectoryRows::numberedText(row, feed.cdescr()), tableView,
                                    DirectoryRows::statusImageName(feed));
}

void Top50ViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto player = std::make_shared<FeedViewController>();
    // The player gets the shared Feed record from the list, not a copy.
    player->setFeed(feedlist_.at(size_t(indexPath.row)));
    if (navigationController())
        navigationController()->pushViewController(player, true);
    tableView.deselectRowAtIndexPath(indexPath, true);
}
