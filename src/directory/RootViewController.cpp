/*
 * Runs the main menu table: a catalog section, the user's favorites and, while a feed with a host
 * is loaded, a now-playing row. The stored swap setting decides whether the catalog or the
 * favorites come first, and kindOfSection maps each section number to its kind for every table
 * callback. The favorites and the loaded feed are read from the application delegate on each call.
 * Catalog rows open the other screens or outside pages, and a promotion row is drawn at random at
 * each appearance. In edit mode a favorite can be edited, deleted or moved; changes go through the
 * delegate's store and the table is reloaded when the store refuses.
 */
#include "directory/RootViewController.h"

#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "core/Feed.h"
#include "browser/WebViewController.h"
#include "directory/AddFeedViewController.h"
#include "directory/BonusStations.h"
#include "directory/NearMeViewController.h"
#include "directory/SCGenreViewController.h"
#include "directory/SCSearchViewController.h"
#include "directory/ShoutCastViewController.h"
#include "directory/OutsideLinks.h"
#include "directory/Top50ViewController.h"
#include "directory/WorldViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/TextStyle.h"
#include "player/FeedViewController.h"

#include <cstdlib>

using namespace platform::ui;

namespace {

// The order of these rows must match the cases of selectCatalogRow, 0 to 8; the promotion is row
// 9.
constexpr int kCatalogRowCount = 9; // without the promotion row
constexpr const char* kCatalogRows[kCatalogRowCount] = {
    "Browse Scanner Feeds", "Top 100 Scanner Feeds", "Local Scanner Feeds",
    "Add Your Own Feed",    "Extra Feeds/Skins",     "Bonus Feeds by Genre",
    "Top Bonus Feeds",      "Search Bonus Feeds",    "Free Bonus: Family Locator",
};

// The state screen lists counties when this setting says "county".
constexpr const char* kCityOrCountyKey = "cityOrCounty";
constexpr const char* kCounty = "county";

// All settings go through the standard store, which keeps the swap and city-or-county choices.
platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

CorvaneAppDelegate* appDelegate() {
    return CorvaneAppDelegate::shared();
}

// These helpers work without an application delegate: zero favorites, no favorite and no
// now-playing row.
size_t faveCount() {
    CorvaneAppDelegate* d = appDelegate();
    return d ? d->faves.size() : 0;
}

std::shared_ptr<Fave> faveAt(int row) {
    CorvaneAppDelegate* d = appDelegate();
    // A row outside the list gives a null favorite instead of an out-of-range index.
    if (!d || row < 0 || size_t(row) >= d->faves.size())
        return nullptr;
    return d->faves[size_t(row)];
}

bool hasNowPlaying() {
    CorvaneAppDelegate* d = appDelegate();
    // A feed without a host does not count, so the now-playing section stays away.
    return d && d->feed && d->feed->chost().has_value();
}

} // namespace

// Each promotion is drawn from std::rand.
RootViewController::RootViewController() : random_([] { return std::rand(); }) {}

RootViewController::~RootViewController() = default;

void RootViewController::viewDidLoad() {
    RemoteControlled::viewDidLoad();
    platform::logLine("DidLoad");
    setTitle("Menu");
    // The button holds the screen weakly, so the navigation bar does not keep it alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    helpButton = std::make_shared<BarButtonItem>("Swap", [weak] {
        if (auto self = std::static_pointer_cast<RootViewController>(weak.lock()))
            self->leftButtonPressed();
    });
    helpButton->setEnabled(true);
    navigationItem().setLeftBarButtonItem(helpButton);
    navigationItem().setRightBarButtonItem(editButtonItem());
    // Lets a tap on a favorite in edit mode reach didSelectRowAtIndexPath, which then opens the
    // edit form.
    tableView().setAllowsSelectionDuringEditing(true);
    setBackgroundColor(tableView(), Color::white());
}

void RootViewController::viewWillAppear(bool animated) {
    RemoteControlled::viewWillAppear(animated);
    platform::logLine("WillAppear");
    // Without a stored choice the catalog comes first.
    if (!defaults().hasKey(kSwapMenuKey))
        defaults().setString(kSwapMenuKey, kSwapFaves);
    // Drawn before the reload, so the row count already includes the promotion row.
    choosePromotion();
    // Favourites that another program kept from being read at start-up show once it has let go.
    if (CorvaneAppDelegate* d = appDelegate())
        d->loadAgainIfIncomplete();
    tableView().reloadData();
}

void RootViewController::choosePromotion() {
    menuMessage.clear();
    // A draw of 7 gives 7 % 3 = 1, the second promotion.
    switch (random_() % 3) {
    case 0:
        menuMessage = "Other Apps by Quillfen Apps";
        menuURL = OutsideLinks::makerAppsStorePage();
        break;
    case 1:
        menuMessage = "Free Add-on: Beatwatch+";
        menuURL = OutsideLinks::beatwatchStorePage();
        break;
    default: // 2 (and a negative draw, which rand never gives)
        menuMessage = "Awesome App of the Week";
        menuURL = OutsideLinks::appOfTheWeekPage();
        break;
    }
}

void RootViewController::leftButtonPressed() {
    const auto current = defaults().objectForKey(kSwapMenuKey);
    // The setting toggles between two values; a value that is missing or is the menu value becomes
    // the favorites value.
    defaults().setString(kSwapMenuKey, !current || *current == kSwapMenu ? kSwapFaves : kSwapMenu);
    tableView().reloadData();
}

RootViewController::SectionKind RootViewController::kindOfSection(int section) const {
    // With the favorites value, section 0 is the catalog and section 1 the favorites; with the
    // menu value it is the other way round. Section 2 is always now playing. Any other stored
    // value makes both sections 0 and 1 favorites.
    const std::string swap = defaults().stringForKey(kSwapMenuKey);
    if ((section == 0 && swap == kSwapFaves) || (section == 1 && swap == kSwapMenu))
        return SectionKind::Catalog;
    if (section == 2)
        return SectionKind::NowPlaying;
    return SectionKind::Favorites;
}

int RootViewController::numberOfSectionsInTableView(TableView& /*tableView*/) {
    // The third section appears only while hasNowPlaying holds.
    return hasNowPlaying() ? 3 : 2;
}

int RootViewController::numberOfRowsInSection(TableView& /*tableView*/, int section) {
    switch (kindOfSection(section)) {
    case SectionKind::Catalog:
        // Nine catalog rows, or ten when a promotion has been drawn.
        return menuMessage.empty() ? kCatalogRowCount : kCatalogRowCount + 1;
    case SectionKind::Favorites:
        return int(faveCount());
    case SectionKind::NowPlaying:
        return 1;
    }
    return 0;
}

std::string RootViewController::titleForHeaderInSection(TableView& /*tableView*/, int section) {
    switch (kindOfSection(section)) {
    case SectionKind::Catalog:
        return "CATALOG";
    case SectionKind::Favorites:
        return "FAVORITES";
    case SectionKind::NowPlaying:
        return "NOW PLAYING";
    }
    return {};
}

std::string RootViewController::textForRow(const IndexPath& ip) const {
    switch (kindOfSection(ip.section)) {
    case SectionKind::Catalog:
        if (ip.row >= 0 && ip.row < kCatalogRowCount)
            return kCatalogRows[ip.row];
        // Row 9 is the promotion; any higher row is blank.
        return ip.row == kCatalogRowCount ? menuMessage : std::string();
    case SectionKind::Favorites:
        if (auto fave = faveAt(ip.row))
            return fave->cdescr().value_or(std::string());
        return {};
    case SectionKind::NowPlaying:
        if (CorvaneAppDelegate* d = appDelegate(); d && d->feed)
            return d->feed->cdescr().value_or(std::string());
        return {};
    }
    return {};
}

std::shared_ptr<TableViewCell> RootViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                         const IndexPath& ip) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    // Set on every call, because a reused cell keeps what was set for its last row.
    cell->textLabel().setNumberOfLines(0);
    cell->textLabel().setText(textForRow(ip));
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    setBackgroundColor(*cell, Color::clear());
    return cell;
}

double RootViewController::heightForRowAtIndexPath(TableView& tableView, const IndexPath& ip) {
    const double width = tableView.textLabelWidth();
    // The same text is measured as the cell shows, plus a fixed margin.
    return heightOfText(textForRow(ip), kTextPoints, false, width) + kRowExtra;
}

void RootViewController::push(std::shared_ptr<ViewController> screen) {
    if (NavigationController* nav = navigationController())
        nav->pushViewController(std::move(screen), true);
}

void RootViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& ip) {
    switch (kindOfSection(ip.section)) {
    case SectionKind::Catalog:
        selectCatalogRow(ip.row);
        return;
    case SectionKind::Favorites: {
        auto fave = faveAt(ip.row);
        if (!fave)
            return;
        // In edit mode the tap opens the form filled in with this favorite, which the form is
        // given to update.
        if (tableView.isEditing()) {
            auto form = std::make_shared<AddFeedViewController>();
            form->setBmUrl(fave->chost());
            form->setBmTitle(fave->cdescr());
            form->setEditedFave(fave);
            push(form);
            return;
        }
        auto player = std::make_shared<FeedViewController>();
        // The player gets a copy built from the favorite, not the stored favorite itself.
        player->setFeed(copyFeed(*fave));
        push(player);
        return;
    }
    case SectionKind::NowPlaying: {
        CorvaneAppDelegate* d = appDelegate();
        if (!d || !d->feed)
            return;
        auto player = std::make_shared<FeedViewController>();
        player->setFeed(copyFeed(*d->feed));
        push(player);
        return;
    }
    }
}

void RootViewController::selectCatalogRow(int row) {
    switch (row) {
    case 0:
        // The world screen that follows reads this setting and lists counties.
        defaults().setString(kCityOrCountyKey, kCounty);
        push(std::make_shared<WorldViewController>());
        break;
    case 1:
        push(std::make_shared<Top50ViewController>());
        break;
    case 2:
        push(std::make_shared<NearMeViewController>());
        break;
    case 3:
        push(std::make_shared<AddFeedViewController>());
        break;
    case 4:
        push(std::make_shared<WebViewController>());
        break;
    case 5:
        push(std::make_shared<SCGenreViewController>());
        break;
    case 6: {
        auto top = std::make_shared<ShoutCastViewController>();
        top->setScAction(ShoutCastViewController::kGenre);
        top->setScTerm(BonusStations::kTopTerm);
        push(top);
        break;
    }
    case 7:
        push(std::make_shared<SCSearchViewController>());
        break;
    case 8:
        if (Application* app = Application::shared())
            app->openURL(OutsideLinks::partnerPage());
        break;
    case 9:
        // Row 9 opens only while a promotion is set.
        if (!menuMessage.empty())
            if (Application* app = Application::shared())
                app->openURL(menuURL);
        break;
    default:
        break;
    }
}

bool RootViewController::canEditRowAtIndexPath(TableView& /*tableView*/, const IndexPath& ip) {
    // Only favorites can be deleted or moved.
    return kindOfSection(ip.section) == SectionKind::Favorites;
}

void RootViewController::commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                            const IndexPath& ip) {
    // Only deletes in the favorites section are carried out.
    if (style != TableViewCellEditingStyle::Delete || kindOfSection(ip.section) != SectionKind::Favorites)
        return;
    auto fave = faveAt(ip.row);
    if (!fave)
        return;
    // The delete and the renumbering of the rest are one change of the store.
    if (store::Failure failure = appDelegate()->removeFave(fave)) {
        // The reload brings back the row that was swiped away.
        appDelegate()->presentStoreFailure("Favorite Not Deleted", failure);
        tableView.reloadData();
        return;
    }
    // The row is removed only after the store succeeded, so the table's count matches faveCount.
    tableView.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Right);
}

void RootViewController::moveRowAtIndexPath(TableView& tableView, const IndexPath& from, const IndexPath& to) {
    if (kindOfSection(from.section) != SectionKind::Favorites ||
        kindOfSection(to.section) != SectionKind::Favorites)
        return;
    const int count = int(faveCount());
    // Moves with a row outside the current favorites are ignored.
    if (from.row < 0 || from.row >= count || to.row < 0 || to.row >= count)
        return;
    // On success the table already shows the new order, so nothing is reloaded.
    if (store::Failure failure = appDelegate()->moveFaveFromOriginal(from.row, to.row)) {
        // The list keeps its old order; the rows the user moved go back to where they were.
        appDelegate()->presentStoreFailure("Favorites Not Reordered", failure);
        tableView.reloadData();
    }
}

IndexPath RootViewController::targetIndexPathForMoveFromRowAtIndexPath(TableView& tableView,
                                                                       const IndexPath& source,
                                                                       const IndexPath& proposed) {
    // Rows never leave their section. For example, dragging below a favorites section of 4 rows
    // stops at row 3, and dragging above it stops at row 0.
    if (proposed.section == source.section)
        return proposed;
    if (proposed.section > source.section)
        return {source.section, std::max(0, tableView.numberOfRowsInSection(source.section) - 1)};
    return {source.section, 0};
}
