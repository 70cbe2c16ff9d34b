#pragma once
// The top-100 screen (named after the list it once showed): the directory's most listened feeds,
// numbered from 1 ("1: <name>"), each marked on-line or off-line. A tap opens a new player on the
// tapped Feed record itself, so a second tap on the row hands over the record the player completed.
//
// The list is loaded once, synchronously, while the view loads, and is not cached; when its
// answer cannot be read the screen shows what was read and the long "No content found" alert.
// Media keys reach the playing stream while the screen is on top (RemoteControlForwarding.h).
// Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <vector>

class Feed;

class Top50ViewController : public RemoteControlled<platform::ui::TableViewController> {
public:
    using FeedList = std::vector<std::shared_ptr<Feed>>;

    Top50ViewController();
    ~Top50ViewController() override;

    const FeedList& feedlist() const { return feedlist_; }
    void setFeedlist(FeedList list) { feedlist_ = std::move(list); }

    void viewDidLoad() override;

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    cellForRowAtIndexPath(platform::ui::TableView& tableView,
                          const platform::ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    FeedList feedlist_;
};
