#include "directory/ShoutCastViewController.h"

#include "core/Feed.h"
#include "directory/BonusStations.h"
#include "directory/DirectoryAlert.h"
#include "directory/DirectoryNavigation.h"
#include "directory/DirectoryRows.h"
#include "directory/DirectoryService.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasure.h"
#include "player/FeedViewController.h"

#include <algorithm>
#include <utility>

using namespace platform::ui;

namespace {

constexpr double kMessageRowHeight = 44;
constexpr double kStationMargin = 50;
constexpr double kStationExtra = 30;

} // namespace

ShoutCastViewController::ShoutCastViewController() = default;

ShoutCastViewController::~ShoutCastViewController() {
    if (theConnection_)
        theConnection_->cancel();
}

bool ShoutCastViewController::isNetworkAction() const {
    return scAction_ == kSearch || scAction_ == kRefresh;
}

bool ShoutCastViewController::isGenreAction() const {
    return !isNetworkAction();
}

void ShoutCastViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // Before the rows exist: a palette change later would be copied into every row.
    DirectoryRows::makeBackgroundWhite(tableView());
    if (isNetworkAction()) {
        startLoad(false);
    } else {
        parseXMLFileAtURL();
        std::weak_ptr<ViewController> weak = weak_from_this();
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("Refresh", [weak] {
            if (auto self = std::static_pointer_cast<ShoutCastViewController>(weak.lock()))
                self->refreshList();
        }));
    }
    tableView().reloadData();
    setTitle(scTerm_ == BonusStations::kTopTerm ? "Top Feeds" : scTerm_);
}

void ShoutCastViewController::parseXMLFileAtURL() {
    feedlist_.clear();
    // The kept list is whatever the last refresh brought: it is read off the main thread like an
    // answer, so that no list can hold the window each time the screen opens. Until it is read
    // the message row says so.
    tableMessage_ = "Loading...";
    readingAnswer_ = true;
    const unsigned number = ++loadNumber_;
    keepAlive_ = shared_from_this();
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::dispatchBackground([weak, number, term = scTerm_] {
        auto list = std::make_shared<BonusStations::DeviceList>(BonusStations::readDeviceStations(term));
        platform::dispatchMain([weak, number, list] {
            auto self = std::static_pointer_cast<ShoutCastViewController>(weak.lock());
            if (self && self->readingAnswer_ && self->loadNumber_ == number)
                self->showDeviceList(std::move(list->stations), list->wellFormed);
        });
    });
}

void ShoutCastViewController::showDeviceList(FeedList stations, bool wellFormed) {
    readingAnswer_ = false;
    feedlist_ = std::move(stations);
    tableMessage_.reset();
    if (!wellFormed) {
        const DirectoryAlert alert = DirectoryAlert::shortWording();
        AlertView::create(alert.title, alert.message, {}, alert.button)->show();
    }
    tableView().reloadData();
    keepAlive_.reset(); // last: may end this screen's life
}

void ShoutCastViewController::startLoad(bool secondHost) {
    const std::string address = BonusStations::proxyAddress(scTerm_, secondHost ? BonusStations::Host::Second
                                                                                : BonusStations::Host::Main);
    tableMessage_ = secondHost ? "Reloading..." : "Loading...";
    feedlist_.clear();
    tableView().reloadData();
    cancelLoad();
    ++loadNumber_;
    readingAnswer_ = false;
    theConnection_ = platform::URLConnection::start(
        platform::URLRequest(address, DirectoryService::requestTimeout()), this);
    if (!theConnection_) {
        AlertView::create("Error", "No Connection", {}, "Dismiss")->show();
        return;
    }
    receivedData_.clear();
    keepAlive_ = shared_from_this();
}

void ShoutCastViewController::cancelLoad() {
    if (theConnection_) {
        theConnection_->cancel();
        theConnection_.reset();
    }
}

void ShoutCastViewController::refreshList() {
    auto fresh = std::make_shared<ShoutCastViewController>();
    fresh->setScAction(kRefresh);
    fresh->setScTerm(scTerm_);
    DirectoryNavigation::replaceTopScreen(*this, std::move(fresh));
}

void ShoutCastViewController::didReceiveResponse(platform::URLConnection&,
                                                 const platform::URLResponse& response) {
    receivedData_.clear();
    statusCode_ = response.statusCode;
}

void ShoutCastViewController::didReceiveData(platform::URLConnection&, const std::string& data) {
    receivedData_ += data;
}

std::string ShoutCastViewController::failureMessage(const std::string& reason) {
    return "The list could not be loaded. " + (reason.empty() ? std::string() : reason + " ") + "Retry?";
}

void ShoutCastViewController::didFailWithError(platform::URLConnection&, const std::string& error) {
    platform::log("Bonus station list not loaded: %s", error.c_str());
    std::string().swap(receivedData_); // what arrived of a broken or oversized answer is given back
    theConnection_.reset();
    tableMessage_ = failureMessage(error);
    tableView().reloadData();
    keepAlive_.reset(); // last: may end this screen's life
}

void ShoutCastViewController::connectionDidFinishLoading(platform::URLConnection& connection) {
    // An error page (a proxy's 502, a 404) is no station list, whatever its body holds: it is a
    // failed load and is offered again like one, rather than listed as "No stations found".
    if (statusCode_ != 0 && (statusCode_ < 200 || statusCode_ > 299)) {
        platform::log("Bonus station list not loaded: the server answered %ld", statusCode_);
        didFailWithError(connection,
                         "The server answered with an error (HTTP " + std::to_string(statusCode_) + ").");
        return;
    }
    theConnection_.reset();
    feedlist_.clear();
    // A list of megabytes takes a while to read (twice for a refresh, which checks it before
    // keeping it): it is read off the main thread, so that the window keeps answering, and shown
    // when it is done. keepAlive_ holds the screen until then.
    readingAnswer_ = true;
    const unsigned number = loadNumber_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::dispatchBackground([weak, number, document = std::exchange(receivedData_, std::string()),
                                  keep = scAction_ == kRefresh, term = scTerm_,
                                  status = statusCode_]() mutable {
        if (keep)
            BonusStations::saveRefreshedList(term, document, status);
        auto stations = std::make_shared<FeedList>();
        const bool wellFormed = BonusStations::parseStationList(document, *stations);
        std::string().swap(document);
        platform::dispatchMain([weak, number, stations, wellFormed] {
            auto self = std::static_pointer_cast<ShoutCastViewController>(weak.lock());
            if (self && self->readingAnswer_ && self->loadNumber_ == number)
                self->showStations(std::move(*stations), wellFormed);
        });
    });
}

void ShoutCastViewController::showStations(FeedList stations, bool wellFormed) {
    readingAnswer_ = false;
    feedlist_ = std::move(stations);
    if (!wellFormed) {
        const DirectoryAlert alert = DirectoryAlert::shortWording();
        AlertView::create(alert.title, alert.message, {}, alert.button)->show();
    }
    // An answer that is not a list at all (an HTML page, a document too deep or too large to be
    // one) is a failed load, not an empty list.
    tableMessage_ = wellFormed || !feedlist_.empty() ? std::string("No stations found")
                                                     : failureMessage("The answer is not a station list.");
    tableView().reloadData();
    keepAlive_.reset(); // last: may end this screen's life
}

int ShoutCastViewController::numberOfRowsInSection(TableView&, int) {
    return feedlist_.empty() ? 1 : int(feedlist_.size());
}

std::string ShoutCastViewController::titleForHeaderInSection(TableView&, int) {
    return "Pick a Source";
}

std::shared_ptr<TableViewCell> ShoutCastViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                              const IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(DirectoryRows::kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, DirectoryRows::kCellIdentifier);
        cell->textLabel().setNumberOfLines(0);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    }
    if (feedlist_.empty()) {
        cell->textLabel().setText(tableMessage_.value_or(""));
        cell->detailTextLabel().setText("Tap to reload");
        return cell;
    }
    const Feed& station = *feedlist_.at(size_t(indexPath.row));
    cell->textLabel().setText(station.cdescr().value_or(""));
    std::string detail = station.cbitrate().value_or("") + " kbps";
    if (!isGenreAction())
        detail += " - " + station.clisteners().value_or("") + " listeners";
    cell->detailTextLabel().setText(detail);
    return cell;
}

double ShoutCastViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    if (feedlist_.empty()) {
        // A message that says why a load failed takes more than the one line the row has room for.
        const double width = std::max(1.0, view()->bounds().width - kStationMargin);
        const double text =
            heightOfText(tableMessage_.value_or(""), DirectoryRows::kTextPoints, false, width);
        const double line = heightOfText("X", DirectoryRows::kTextPoints, false, width);
        return kMessageRowHeight + std::max(0.0, text - line);
    }
    const auto& name = feedlist_.at(size_t(indexPath.row))->cdescr();
    if (!name)
        return kStationExtra;
    const double width = std::max(1.0, view()->bounds().width - kStationMargin);
    return heightOfText(*name, DirectoryRows::kTextPoints, false, width) + kStationExtra;
}

void ShoutCastViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (feedlist_.empty()) {
        startLoad(true);
        return;
    }
    auto player = std::make_shared<FeedViewController>();
    player->setFeed(feedlist_.at(size_t(indexPath.row)));
    if (navigationController())
        navigationController()->pushViewController(player, true);
}
