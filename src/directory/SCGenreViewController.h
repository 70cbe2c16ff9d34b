#pragma once
// The bonus stations' genres, from the list that comes with the program ("genres.xml": the
// "name" of each "genre" element, in document order). Re-read at every appearance and shown from
// the top; a tap opens that genre's station list (ShoutCastViewController, action "genre").
//
// Remote controls: forwarded to the engine while the screen is on top (RemoteControlForwarding.h).
// Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/foundation/XMLParserDelegate.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <vector>

class Feed;

class SCGenreViewController : public RemoteControlled<platform::ui::TableViewController>,
                              public platform::XMLParserDelegate {
public:
    using FeedList = std::vector<std::shared_ptr<Feed>>;

    SCGenreViewController();
    ~SCGenreViewController() override;

    const FeedList& feedlist() const { return feedlist_; }

    void viewWillAppear(bool animated) override;
    void parseXMLFileAtURL();

    void didStartElement(platform::XMLParser& parser, const std::string& name,
                         const platform::XMLAttributes& attributes) override;
    void parseErrorOccurred(platform::XMLParser& parser, const std::string& error) override;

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
    FeedList feedlist_;
    bool madeWhite_ = false;
};
