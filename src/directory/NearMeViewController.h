#pragma once
// The near-me screen: the directory's feeds that have a county within 20 km of the device (100 km
// once the user asks for a wider search), found by one position from LocationGetter and one JSON
// request to the directory service.
//
// States (title / message row):
//   locating   "Scanning..."        / "Locating Your Position"      screen loaded
//   no position "Error"             / "Location Not Found"          the location service failed
//   loading    "Scanning..."        / "Locating Local Stations"     first position; request sent
//   listed     "<n> Local Feeds"    / (none: the feeds' rows)       a reply with local feeds
//   empty      "No Local Stations"  / "Tap to Expand Search Radius" a reply without any
//   expanding  "Scanning..."        / "Expanding Search Radius"     tap on the message row
//   failed     "Error"              / "The list could not be loaded. <why> Tap to Expand Search
//                                      Radius"                      no answer within
//              DirectoryService::requestTimeout(), no connection, an error status, or an answer
//              that is no JSON list of feeds (a feed in it that cannot be read is passed over)
// The message row (detail "Current Status") shows while the list is empty; a tap on it sends the
// expanded request (100 km, the main key), cancelling one still running. Before any position
// there is nothing to measure from, so a tap on it then asks for the position again instead.
// A tap on a feed opens the player on that Feed record.
//
// Remote controls: forwarded to the engine while the screen is on top (RemoteControlForwarding.h).
// Main thread only.
#include "directory/LocationGetter.h"
#include "directory/RemoteControlForwarding.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLConnectionDelegate.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Feed;

class NearMeViewController : public RemoteControlled<platform::ui::TableViewController>,
                             public LocationGetterDelegate,
                             public platform::URLConnectionDelegate {
public:
    using FeedList = std::vector<std::shared_ptr<Feed>>;

    NearMeViewController();
    ~NearMeViewController() override;

    const FeedList& feedlist() const { return feedlist_; }
    const std::optional<platform::location::Location>& lastKnownLocation() const {
        return lastKnownLocation_;
    }
    const std::string& tableMessage() const { return tableMessage_; }
    bool expandSearch() const { return expandSearch_; }
    LocationGetter* locationGetter() const { return locationGetter_.get(); }
    // A request is under way, or its answer is being read (off the main thread).
    bool isLoading() const { return theConnection_ != nullptr || readingReply_; }

    void viewDidLoad() override;

    void newPhysicalLocation(const platform::location::Location& location) override;
    void noLocation() override;

    void didReceiveResponse(platform::URLConnection& connection,
                            const platform::URLResponse& response) override;
    void didReceiveData(platform::URLConnection& connection, const std::string& data) override;
    void didFailWithError(platform::URLConnection& connection, const std::string& error) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    cellForRowAtIndexPath(platform::ui::TableView& tableView,
                          const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    enum class Request { First, Expanded };
    void sendRequest(Request request);
    void tapMessageRow();
    void showLocalFeeds(FeedList feeds);
    void showFailure(const std::string& reason);

    FeedList feedlist_;
    std::optional<platform::location::Location> lastKnownLocation_;
    std::string receivedData_;
    long statusCode_ = 0; // of the answer being received
    std::string tableMessage_;
    std::unique_ptr<LocationGetter> locationGetter_;
    std::shared_ptr<platform::URLConnection> theConnection_;
    bool expandSearch_ = false;
    bool readingReply_ = false;
    // Counts the requests, so that the list read from an answer is shown only while no newer
    // request has been sent.
    unsigned requestNumber_ = 0;
};
