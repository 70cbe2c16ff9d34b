#pragma once
// The main menu: the first screen, at the bottom of the navigation stack for the program's life.
//
// Sections, by the setting "swapMenu" and the feed now playing:
//   "faves": CATALOG, FAVORITES[, NOW PLAYING]     "menu": FAVORITES, CATALOG[, NOW PLAYING]
// NOW PLAYING (one row) is there while the delegate's feed has a chost (the empty text counts).
// The catalogue has nine fixed rows and, while menuMessage is not empty, a tenth promotion row
// drawn at random at every appearance; FAVORITES shows the delegate's faves in order.
//
// "Swap" (left bar button) flips "swapMenu"; "Edit" (right) toggles editing, in which the
// favourites can be deleted and dragged (never out of their section: a drop elsewhere lands on
// their first or last row), and a tap on a favourite opens the add-feed form filled with it.
// After every delete or move the favourites are renumbered 1..n and written back.
//
// Row heights: the row's text in the system font of 17 points, wrapped within the table's width
// minus 50, plus 20 points (20 for an empty text).
//
// Remote controls: forwarded to the engine while the menu is on top (RemoteControlForwarding.h).
// The menu would hide the status bar on a phone; a desktop window has none, so
// prefersStatusBarHidden() is only answered.
//
// Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableViewController.h"

#include <functional>
#include <memory>
#include <string>

class RootViewController : public RemoteControlled<platform::ui::TableViewController> {
public:
    // The settings the menu reads and writes.
    static constexpr const char* kSwapMenuKey = "swapMenu";
    static constexpr const char* kSwapFaves = "faves"; // catalogue first
    static constexpr const char* kSwapMenu = "menu";   // favourites first
    static constexpr const char* kCellIdentifier = "CellIdentifier";
    static constexpr double kTextPoints = 17;
    static constexpr double kRowExtra = 20;

    enum class SectionKind { Catalog, Favorites, NowPlaying };

    RootViewController();
    ~RootViewController() override;

    std::shared_ptr<platform::ui::BarButtonItem> helpButton;
    std::string menuMessage;
    std::string menuURL;

    // Replaces the draw of the promotion row (default: std::rand, never seeded here); tests fix it.
    void setRandomSource(std::function<int()> source) { random_ = std::move(source); }

    bool prefersStatusBarHidden() const { return true; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void leftButtonPressed();

    SectionKind kindOfSection(int section) const;

    int numberOfSectionsInTableView(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    cellForRowAtIndexPath(platform::ui::TableView& tableView,
                          const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(platform::ui::TableView& tableView,
                               const platform::ui::IndexPath& indexPath) override;
    void commitEditingStyle(platform::ui::TableView& tableView, platform::ui::TableViewCellEditingStyle style,
                            const platform::ui::IndexPath& indexPath) override;
    void moveRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& from,
                            const platform::ui::IndexPath& to) override;
    platform::ui::IndexPath
    targetIndexPathForMoveFromRowAtIndexPath(platform::ui::TableView& tableView,
                                             const platform::ui::IndexPath& source,
                                             const platform::ui::IndexPath& proposed) override;

private:
    void choosePromotion();
    std::string textForRow(const platform::ui::IndexPath& indexPath) const;
    void selectCatalogRow(int row);
    void push(std::shared_ptr<platform::ui::ViewController> screen);

    std::function<int()> random_;
};
