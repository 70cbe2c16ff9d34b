#pragma once
// A list of bonus internet-radio stations: one genre's, the top list ("top500"), or a search's.
//
// scAction (set with scTerm before the push; any value but "search" and "refresh" means "genre"):
//   "genre"    the list kept on the device: the copy saved by the last refresh of this term, else
//              the list that comes with the program. A "Refresh" button replaces the screen by a
//              "refresh" screen for the same term (the back button still leads where it did).
//   "search"   loaded from the proxy page on the main host; never saved.
//   "refresh"  loaded from the proxy page on the main host; an answer over 500 bytes replaces the
//              term's saved copy.
// Rows: the station's name and "<br> kbps" ("genre") or "<br> kbps - <lc> listeners". While
// the list is empty one message row shows "Loading...", "Reloading...", "The list could not be
// loaded. <why> Retry?" (no answer within DirectoryService::requestTimeout(), no connection, an
// error status, an answer that is no station list) or "No stations found" (nothing once a list
// read from the device is shown) with the detail "Tap to reload"; a tap on it loads the list again
// from the second host, cancelling a load still running (the action stays: a reload on a "genre"
// screen is not saved, one on a "refresh" screen is). A tap on a station opens the player on that
// Feed. The list kept on the device is read off the main thread, like an answer.
//
// A load goes on when the user leaves the screen (a refresh still saves its list); the screen
// lives until it ends. Cached file names come from scTerm: a term that could name a file outside
// the Documents folder is neither read from nor saved there (BonusStations.h).
//
// Remote controls: forwarded to the engine while the screen is on top (RemoteControlForwarding.h).
// Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLConnectionDelegate.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Feed;

class ShoutCastViewController : public RemoteControlled<platform::ui::TableViewController>,
                                public platform::URLConnectionDelegate {
public:
    using FeedList = std::vector<std::shared_ptr<Feed>>;

    static constexpr const char* kGenre = "genre";
    static constexpr const char* kSearch = "search";
    static constexpr const char* kRefresh = "refresh";

    ShoutCastViewController();
    ~ShoutCastViewController() override;

    const std::string& scAction() const { return scAction_; }
    const std::string& scTerm() const { return scTerm_; }
    void setScAction(std::string action) { scAction_ = std::move(action); }
    void setScTerm(std::string term) { scTerm_ = std::move(term); }

    const FeedList& feedlist() const { return feedlist_; }
    const std::optional<std::string>& tableMessage() const { return tableMessage_; }
    // A load is under way, or its answer or the kept list is being read (off the main thread).
    bool isLoading() const { return theConnection_ != nullptr || readingAnswer_; }

    void viewDidLoad() override;
    void refreshList();
    // Reads the list kept on the device (see above).
    void parseXMLFileAtURL();

    void didReceiveResponse(platform::URLConnection& connection,
                            const platform::URLResponse& response) override;
    void didReceiveData(platform::URLConnection& connection, const std::string& data) override;
    void didFailWithError(platform::URLConnection& connection, const std::string& error) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    cellForRowAtIndexPath(platform::ui::TableView& tableView,
                          const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    bool isNetworkAction() const;
    bool isGenreAction() const;
    void startLoad(bool secondHost);
    void cancelLoad();
    void showDeviceList(FeedList stations, bool wellFormed);
    void showStations(FeedList stations, bool wellFormed);
    // The message row of a failed load: why, and the offer to load again.
    static std::string failureMessage(const std::string& reason);

    std::string scAction_;
    std::string scTerm_;
    FeedList feedlist_;
    std::optional<std::string> tableMessage_;
    std::string receivedData_;
    long statusCode_ = 0; // of the answer being received
    std::shared_ptr<platform::URLConnection> theConnection_;
    bool readingAnswer_ = false;
    unsigned loadNumber_ = 0; // counts the loads; an answer read late for an older one is dropped
    // Held while a load runs, so that it ends (and a refresh is saved) after the user has left.
    std::shared_ptr<platform::ui::ViewController> keepAlive_;
};
