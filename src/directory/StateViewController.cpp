/*
 * Loads one State's counties or most listened feeds into that State record while the view loads,
 * then answers every table question from the record, asking DirectoryRows for the mode each time.
 * countyAt and feedAt check the row against the list they read and give null past its end. Cells,
 * heights and taps therefore fall back to an empty row instead of failing when the mode and the
 * loaded list disagree. cityOrCounty stores the other mode and puts a new screen in this one's
 * place. That screen reloads its own State, which starts with no lists.
 */
#include "directory/StateViewController.h"

#include "core/Feed.h"
#include "directory/County.h"
#include "directory/CountyViewController.h"
#include "directory/DirectoryLoads.h"
#include "directory/DirectoryNavigation.h"
#include "directory/DirectoryRows.h"
#include "directory/State.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "player/FeedViewController.h"

using namespace platform::ui;

StateViewController::StateViewController() = default;
StateViewController::~StateViewController() = default;

void StateViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // Before the rows exist: a palette change later would be copied into every row.
    DirectoryRows::makeBackgroundWhite(tableView());
    const bool counties = DirectoryRows::isCountyMode();
    // The button is held by this screen's navigation item, so its action captures only a weak
    // reference and does not keep the screen alive; once the screen is gone a tap does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>(counties ? "Top Cities" : "Counties", [weak] {
            // weak_from_this is typed as the base ViewController, so the pointer is cast back to
            // reach cityOrCounty.
            if (auto self = std::static_pointer_cast<StateViewController>(weak.lock()))
                self->cityOrCounty();
        }));
    // The mode chosen here decides which of the State's lists the load fills, and the table's
    // later questions must read the same mode to find rows.
    auto alert = DirectoryLoads::loadStateChildren(
        *state_, counties ? DirectoryLoads::StateMode::Counties : DirectoryLoads::StateMode::TopFeeds,
        &platform::URLLoader::sendSynchronousRequest);
    // The reload comes after the synchronous load, so the first rows are read from the filled
    // lists.
    tableView().reloadData();
    setTitle(state_->cname().value_or(""));
    if (alert)
        DirectoryRows::showAlert(*alert);
}

void StateViewController::backToMenu() {
    DirectoryNavigation::backToMenu(*this);
}

void StateViewController::cityOrCounty() {
    // Stores the opposite of the mode read now, so two taps on successive screens come back to the
    // first mode.
    platform::UserDefaults::standard().setString(DirectoryRows::kModeKey, DirectoryRows::isCountyMode()
                                                                              ? DirectoryRows::kCityMode
                                                                              : DirectoryRows::kCountyMode);
    // Only name, id and code are copied, so the new screen starts with an empty county list and an
    // unset feed list and fills them by its own load, not from this screen's lists.
    auto fresh = std::make_shared<State>();
    fresh->setCname(state_->cname());
    fresh->setCid(state_->cid());
    fresh->setCcode(state_->ccode());
    auto next = std::make_shared<StateViewController>();
    next->setState(fresh);
    DirectoryNavigation::replaceTopScreen(*this, std::move(next));
}

// An unset feed list, before any load, counts as 0 rows.
size_t StateViewController::feedCount() const {
    return state_->feedlist() ? state_->feedlist()->size() : 0;
}

// The table asks by the mode it reads now; a row it no longer has is answered as empty rather
// than read past the list's end.
std::shared_ptr<County> StateViewController::countyAt(size_t row) const {
    return row < state_->countylist().size() ? state_->countylist()[row] : nullptr;
}

std::shared_ptr<Feed> StateViewController::feedAt(size_t row) const {
    // Goes through feedCount, so an unset list gives null for every row just as an out-of-range
    // row does.
    return row < feedCount() ? (*state_->feedlist())[row] : nullptr;
}

int StateViewController::numberOfRowsInSection(TableView&, int) {
    return int(DirectoryRows::isCountyMode() ? state_->countylist().size() : feedCount());
}

std::shared_ptr<TableViewCell> StateViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                          const IndexPath& indexPath) {
    auto cell = DirectoryRows::dequeueCell(tableView);
    const size_t row = size_t(indexPath.row);
    if (DirectoryRows::isCountyMode()) {
        auto county = countyAt(row);
        // The image is cleared because a county row has no status image, and only the feed branch
        // sets one.
        cell->textLabel().setText(county ? county->cname().value_or("") : "");
        cell->imageView().setImage({});
    } else if (auto feed = feedAt(row)) {
        DirectoryRows::configureFeedCell(*cell, feed->cdescr().value_or(""), *feed);
    }
    return cell;
}

std::string StateViewController::titleForHeaderInSection(TableView&, int) {
    return DirectoryRows::isCountyMode() ? "Pick a County" : "Pick a Source";
}

double StateViewController::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const size_t row = size_t(indexPath.row);
    if (DirectoryRows::isCountyMode()) {
        auto county = countyAt(row);
        // A county row passes no image name, so its height depends on its name alone; a missing
        // county measures as empty text.
        return DirectoryRows::rowHeight(county ? county->cname() : std::nullopt, tableView, {});
    }
    auto feed = feedAt(row);
    return DirectoryRows::rowHeight(feed ? feed->cdescr() : std::nullopt, tableView,
                                    feed ? DirectoryRows::statusImageName(*feed) : std::string());
}

void StateViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const size_t row = size_t(indexPath.row);
    std::shared_ptr<ViewController> next;
    // next stays null when the row no longer exists, so such a tap only deselects.
    if (DirectoryRows::isCountyMode()) {
        if (auto county = countyAt(row)) {
            auto screen = std::make_shared<CountyViewController>();
            screen->setCounty(county);
            next = screen;
        }
    } else if (auto feed = feedAt(row)) {
        auto player = std::make_shared<FeedViewController>();
        player->setFeed(feed);
        next = player;
    }
    // Without a navigation controller nothing is pushed, but the row is still deselected below.
    if (next && navigationController())
        navigationController()->pushViewController(next, true);
    tableView.deselectRowAtIndexPath(indexPath, true);
}
