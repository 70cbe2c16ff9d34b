/*
 * Lists the genre names read from the bundled genres.xml and opens a station list for the one
 * tapped. Each appearance clears the list and parses the file again. The parser calls
 * didStartElement for every element, and each "genre" element adds one Feed whose cdescr holds its
 * "name" attribute, so the rows follow document order. A missing or unreadable file leaves the
 * list empty and shows no message. Selecting a row hands the genre's name to a
 * ShoutCastViewController as its genre term.
 */
#include "directory/SCGenreViewController.h"

#include "core/Feed.h"
#include "directory/DirectoryAlert.h"
#include "directory/DirectoryRows.h"
#include "directory/ShoutCastViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/XMLParser.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

using namespace platform::ui;

SCGenreViewController::SCGenreViewController() = default;
SCGenreViewController::~SCGenreViewController() = default;

void SCGenreViewController::viewWillAppear(bool animated) {
    RemoteControlled::viewWillAppear(animated);
    if (!madeWhite_) {
        // Once, before the rows exist: a palette change later would be copied into every row.
        DirectoryRows::makeBackgroundWhite(tableView());
        madeWhite_ = true;
    }
    // Parsed again before the reload, so the rows always come from a fresh list rather than from
    // the previous appearance's.
    parseXMLFileAtURL();
    tableView().reloadData();
    // The very top, the header above the first genre included.
    tableView().setContentOffset({0, 0}, false);
    setTitle("Genres");
}

void SCGenreViewController::parseXMLFileAtURL() {
    feedlist_.clear();
    const std::optional<std::string> document = platform::readFile(platform::resourcePath("genres.xml"));
    if (!document)
        return;
    platform::XMLParser parser(*document);
    parser.setDelegate(this);
    parser.parse();
}

void SCGenreViewController::didStartElement(platform::XMLParser&, const std::string& name,
                                            const platform::XMLAttributes& attributes) {
    if (name != "genre")
        return;
    auto genre = std::make_shared<Feed>();
    genre->setCdescr(attributes.value("name"));
    feedlist_.push_back(std::move(genre));
}

// The genres added before the error stay in feedlist_, and viewWillAppear still reloads the table
// with them.
void SCGenreViewController::parseErrorOccurred(platform::XMLParser&, const std::string&) {
    const DirectoryAlert alert = DirectoryAlert::shortWording();
    AlertView::create(alert.title, alert.message, {}, alert.button)->show();
}

int SCGenreViewController::numberOfRowsInSection(TableView&, int) {
    return int(feedlist_.size());
}

std::string SCGenreViewController::titleForHeaderInSection(TableView&, int) {
    return "Pick a Genre";
}

std::shared_ptr<TableViewCell> SCGenreViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                            const IndexPath& indexPath) {
    auto cell = DirectoryRows::dequeueCell(tableView);
    cell->textLabel().setNumberOfLines(0);
    // cdescr is optional, so a genre without a name shows as an empty row.
    cell->textLabel().setText(feedlist_.at(size_t(indexPath.row))->cdescr().value_or(""));
    return cell;
}

double SCGenreViewController::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return DirectoryRows::rowHeight(feedlist_.at(size_t(indexPath.row))->cdescr(), tableView, {});
}

void SCGenreViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto stations = std::make_shared<ShoutCastViewController>();
    stations->setScAction(ShoutCastViewController::kGenre);
    // A genre without a name opens a station list with an empty term.
    stations->setScTerm(feedlist_.at(size_t(indexPath.row))->cdescr().value_or(""));
    if (navigationController())
        navigationController()->pushViewController(stations, true);
    tableView.deselectRowAtIndexPath(indexPath, true);
}
