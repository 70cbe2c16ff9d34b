/*
 * Lists the directory feeds near the device. Loading the view starts a LocationGetter, and the
 * first position it reports sends the first request. The URLConnection callbacks collect the
 * status and the body; the finished body is read on a background thread by NearMeFeeds::readReply
 * and handed back to the main thread. There, requestNumber_ and readingReply_ drop the answer of
 * any request that a newer one has replaced. While feedlist_ is empty the table shows one message
 * row holding tableMessage_; a tap on it sends the expanded request, or asks for the position
 * again when there is none yet.
 */
#include "directory/NearMeViewController.h"

#include "core/Feed.h"
#include "directory/DirectoryRows.h"
#include "directory/DirectoryService.h"
#include "directory/NearMeFeeds.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/TextStyle.h"
#include "player/FeedViewController.h"

#include <algorithm>
#include <utility>

using namespace platform::ui;

namespace {

constexpr const char* kScanning = "Scanning...";
// Height of the message row when its text fits on one line; any extra lines are added on top of
// it.
constexpr double kMessageRowHeight = 44;
// Added to the measured description of a feed row; a feed with no description gets just this.
constexpr double kFeedExtra = 30;
const Color kDetailColor{50.0 / 255, 50.0 / 255, 50.0 / 255, 1};

} // namespace

NearMeViewController::NearMeViewController() = default;

NearMeViewController::~NearMeViewController() {
    // The connection is cancelled and the getter's delegate cleared here, before the members are
    // destroyed.
    if (theConnection_)
        theConnection_->cancel();
    if (locationGetter_)
        locationGetter_->setDelegate(nullptr);
}

void NearMeViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // Before the rows exist: a palette change later would be copied into every row.
    DirectoryRows::makeBackgroundWhite(tableView());
    tableView().setSeparatorStyle(TableViewCellSeparatorStyle::None);
    // The getter answers through newPhysicalLocation or noLocation, which move the screen out of
    // the locating state.
    locationGetter_ = std::make_unique<LocationGetter>();
    locationGetter_->setDelegate(this);
    locationGetter_->startUpdates();
    setTitle(kScanning);
    tableMessage_ = "Locating Your Position";
    // Every reply is read with this flag, so a fresh load reads replies without the expanded
    // search.
    expandSearch_ = false;
    tableView().reloadData();
}

void NearMeViewController::newPhysicalLocation(const platform::location::Location& location) {
    // Each reported position replaces the stored one and sends a new first request; sendRequest
    // cancels any earlier one.
    lastKnownLocation_ = location;
    tableMessage_ = "Locating Local Stations";
    tableView().reloadData();
    sendRequest(Request::First);
}

void NearMeViewController::noLocation() {
    setTitle("Error");
    tableMessage_ = "Location Not Found";
    tableView().reloadData();
}

void NearMeViewController::sendRequest(Request request) {
    const std::string address = request == Request::First ? NearMeFeeds::firstRequestAddress()
                                                          : NearMeFeeds::expandedRequestAddress();
    // Only one connection runs at a time; a request still running is dropped before the new one
    // starts.
    if (theConnection_) {
        theConnection_->cancel();
        theConnection_.reset();
    }
    // Raising the number makes an older reply that is still being read in the background get
    // dropped when it reaches the main thread.
    ++requestNumber_;
    readingReply_ = false;
    // Zero means no response has arrived yet; connectionDidFinishLoading treats it as success.
    statusCode_ = 0;
    theConnection_ = platform::URLConnection::start(
        platform::URLRequest(address, DirectoryService::requestTimeout()), this);
    if (theConnection_) {
        receivedData_.clear();
        return;
    }
    // When the connection cannot be started, only an alert is shown; the title and message row
    // keep their current state.
    if (request == Request::First)
        AlertView::create("Error", "No Connection", {}, "Dismiss")->show();
    else
        AlertView::create("No Content Found",
                          "The server may be overloaded or offline temporarily. Please try again later.", {},
                          "Dismiss")
            ->show();
}

void NearMeViewController::didReceiveResponse(platform::URLConnection&,
                                              const platform::URLResponse& response) {
    // A new response starts the body over, so only the data after the last response is read.
    receivedData_.clear();
    statusCode_ = response.statusCode;
}

void NearMeViewController::didReceiveData(platform::URLConnection&, const std::string& data) {
    receivedData_ += data;
}

// Also reached from connectionDidFinishLoading when the status is not a success.
void NearMeViewController::didFailWithError(platform::URLConnection&, const std::string& error) {
    // What arrived of a broken or oversized answer is given back.
    std::string().swap(receivedData_);
    theConnection_.reset();
    showFailure(error);
}

void NearMeViewController::showFailure(const std::string& reason) {
    platform::log("Local stations not loaded: %s", reason.c_str());
    setTitle("Error");
    // With reason "Timed out." the row reads "The list could not be loaded. Timed out. Tap to
    // Expand Search Radius"; an empty reason adds no extra space.
    tableMessage_ = "The list could not be loaded. " + (reason.empty() ? std::string() : reason + " ") +
                    "Tap to Expand Search Radius";
    tableView().reloadData();
}

void NearMeViewController::connectionDidFinishLoading(platform::URLConnection& connection) {
    // An error page is no list of feeds, whatever it holds.
    if (statusCode_ != 0 && (statusCode_ < 200 || statusCode_ > 299)) {
        didFailWithError(connection,
                         "The server answered with an error (HTTP " + std::to_string(statusCode_) + ").");
        return;
    }
    theConnection_.reset();
    // An answer of megabytes takes a while to read: it is read off the main thread, so that the
    // window keeps answering, and shown when it is done.
    readingReply_ = true;
    const unsigned number = requestNumber_;
    // Held weakly, so a screen closed during the read is not kept alive and the answer is dropped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The body is moved into the task, leaving receivedData_ empty. With no position known, a
    // default Location is measured from.
    platform::dispatchBackground([weak, number, reply = std::exchange(receivedData_, std::string()),
                                  here = lastKnownLocation_.value_or(platform::location::Location{}),
                                  expand = expandSearch_]() mutable {
        auto read = std::make_shared<NearMeFeeds::Reply>(NearMeFeeds::readReply(reply, here, expand));
        // The text of the answer is freed on the background thread; only the read result goes back
        // to the main thread.
        std::string().swap(reply);
        platform::dispatchMain([weak, number, read] {
            auto self = std::static_pointer_cast<NearMeViewController>(weak.lock());
            // A closed screen, a newer request or a failure reported meanwhile means this answer
            // is no longer wanted.
            if (!self || !self->readingReply_ || self->requestNumber_ != number)
                return;
            if (read->skipped)
                platform::log("Local stations: %zu unreadable feeds passed over", read->skipped);
            if (read->readable) {
                self->showLocalFeeds(std::move(read->feeds));
            } else {
                self->readingReply_ = false;
                self->showFailure("The answer is not a list of feeds.");
            }
        });
    });
}

void NearMeViewController::showLocalFeeds(FeedList feeds) {
    readingReply_ = false;
    // The title ends as "No Local Stations" or "Local Found"; the reload then replaces the latter
    // with the count in numberOfRowsInSection.
    setTitle("No Local Stations");
    feedlist_ = std::move(feeds);
    if (!feedlist_.empty())
        setTitle("Local Found");
    tableMessage_ = "Tap to Expand Search Radius";
    tableView().reloadData();
}

int NearMeViewController::numberOfRowsInSection(TableView&, int) {
    // An empty list still has one row: the message row.
    if (feedlist_.empty())
        return 1;
    // The table asks for the count often; the bar is redrawn only when the title changes.
    const std::string counted = std::to_string(feedlist_.size()) + " Local Feeds";
    if (title() != counted)
        setTitle(counted);
    return int(feedlist_.size());
}

std::shared_ptr<TableViewCell> NearMeViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                           const IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(DirectoryRows::kCellIdentifier);
    // Line wrapping and the detail colour are set only on new cells; reused cells keep them.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, DirectoryRows::kCellIdentifier);
        cell->textLabel().setNumberOfLines(0);
        setTextColor(cell->detailTextLabel(), kDetailColor);
    }
    if (feedlist_.empty()) {
        cell->textLabel().setText(tableMessage_);
        cell->detailTextLabel().setText("Current Status");
        // A reused cell may have shown a feed, so its picture, label and disclosure arrow are
        // cleared.
        cell->imageView().setImage("");
        cell->imageView().setAccessibilityLabel("");
        cell->setAccessoryType(TableViewCellAccessoryType::None);
        return cell;
    }
    // at() throws when the row is past the end of the list.
    const Feed& feed = *feedlist_.at(size_t(indexPath.row));
    DirectoryRows::configureFeedCell(*cell, feed.cdescr().value_or(""), feed);
    cell->detailTextLabel().setText(feed.clisteners().value_or("") + " listeners");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

double NearMeViewController::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    if (feedlist_.empty()) {
        // A message that says why a load failed takes more than the one line the row has room for.
        const double width = std::max(1.0, tableView.textLabelWidth({}));
        const double text = heightOfText(tableMessage_, DirectoryRows::kTextPoints, false, width);
        const double line = heightOfText("X", DirectoryRows::kTextPoints, false, width);
        // The extra lines beyond the first are added: a message measuring 60 with a line of 20
        // gives 44 + 40 = 84.
        return kMessageRowHeight + std::max(0.0, text - line);
    }
    const Feed& feed = *feedlist_.at(size_t(indexPath.row));
    const auto& descr = feed.cdescr();
    if (!descr)
        return kFeedExtra;
    // The width the row's label really has, beside the status picture.
    const double width = std::max(1.0, tableView.textLabelWidth(DirectoryRows::statusImageName(feed)));
    // A description measuring 40 gives a row of 70.
    return heightOfText(*descr, DirectoryRows::kTextPoints, false, width) + kFeedExtra;
}

void NearMeViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (feedlist_.empty()) {
        tapMessageRow();
        return;
    }
    auto player = std::make_shared<FeedViewController>();
    // The player gets the same shared Feed the list holds.
    player->setFeed(feedlist_.at(size_t(indexPath.row)));
    if (navigationController())
        navigationController()->pushViewController(player, true);
}

void NearMeViewController::tapMessageRow() {
    setTitle(kScanning);
    // The position is checked first, because the expanded request is measured from it.
    if (!lastKnownLocation_) {
        // Nothing to measure from yet: every distance would come out as 0 and every feed would
        // count as near. Look for the position again; it starts the search when it arrives.
        tableMessage_ = "Locating Your Position";
        tableView().reloadData();
        if (locationGetter_)
            locationGetter_->startUpdates();
        return;
    }
    tableMessage_ = "Expanding Search Radius";
    tableView().reloadData();
    // Once set, the flag stays on for every later answer until the view loads again.
    expandSearch_ = true;
    sendRequest(Request::Expanded);
}
