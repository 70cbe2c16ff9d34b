// The player's favourites and recordings lists: the screen is the data source and delegate of
// both tables and reads the application delegate's lists at every call, so changes made
// elsewhere show at the next reload.
#include "player/FeedViewController.h"

#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "core/Feed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/TextStyle.h"

#include <algorithm>

using namespace platform::ui;

namespace {

CorvaneAppDelegate* app() {
    return CorvaneAppDelegate::shared();
}

} // namespace

int FeedViewController::numberOfSectionsInTableView(TableView&) {
    return 1;
}

int FeedViewController::numberOfRowsInSection(TableView& table, int) {
    CorvaneAppDelegate* d = app();
    if (!d)
        return 0;
    return int(&table == tableView.get() ? d->faves.size() : d->bookmarks.size());
}

namespace {
std::string rowText(FeedViewController& screen, TableView& table, int row) {
    CorvaneAppDelegate* d = app();
    if (!d || row < 0)
        return {};
    if (&table == screen.tableView.get())
        return row < int(d->faves.size()) ? d->faves[size_t(row)]->cdescr().value_or(std::string()) : std::string();
    return row < int(d->bookmarks.size()) ? d->bookmarks[size_t(row)]->text().value_or(std::string())
                                          : std::string();
}
} // namespace

std::shared_ptr<TableViewCell> FeedViewController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    static const std::string kIdentifier = "CellIdentifier";
    auto cell = table.dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kIdentifier);
        cell->textLabel().setNumberOfLines(0);
        // The font the row heights are measured in.
        if (QWidget* w = cell->textLabel().widget())
            w->setFont(systemFontOfSize(17, true));
        setTextColor(cell->textLabel(), Color::white());
    }
    cell->textLabel().setText(rowText(*this, table, indexPath.row));
    setBackgroundColor(*cell, Color::clear());
    return cell;
}

double FeedViewController::heightForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    const std::string text = rowText(*this, table, indexPath.row);
    const double width = view()->bounds().width - 40;
    return heightOfText(text, 17, true, width) + 20;
}

void FeedViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    CorvaneAppDelegate* d = app();
    if (!d)
        return;
    if (&table == tableView.get()) {
        if (indexPath.row < 0 || indexPath.row >= int(d->faves.size()))
            return;
        const Fave& fave = *d->faves[size_t(indexPath.row)];
        auto next = std::make_shared<Feed>();
        next->setCdescr(fave.cdescr());
        next->setCid(fave.cid());
        next->setCstatus(fave.cstatus());
        next->setCbitrate(fave.cbitrate());
        next->setChost(fave.chost());
        next->setCport(fave.cport());
        next->setClisteners(fave.clisteners());
        next->setCmount(fave.cmount());
        next->setClat(fave.clat());
        next->setClon(fave.clon());
        next->setCgenre(fave.cgenre());
        auto screen = std::make_shared<FeedViewController>();
        screen->setFeed(next);
        // This screen stays alive until the swap is done; the new one takes its place.
        auto keep = shared_from_this();
        if (NavigationController* nav = navigationController()) {
            nav->popViewControllerAnimated(false);
            nav->pushViewController(screen, false);
        }
        return;
    }
    if (indexPath.row < 0 || indexPath.row >= int(d->bookmarks.size()))
        return;
    const auto& recording = d->bookmarks[size_t(indexPath.row)];
    // The audio is read now, for the sheet's mail and play, and shared with the row object.
    audioData = recording->site();
    if (recording->siteFailure())
        d->presentStoreFailure("Recording Not Readable", recording->siteFailure());
    recIndex = indexPath.row;
    tappedRecording_ = recording;
    table.deselectRowAtIndexPath(indexPath, false);
    showActionSheet2();
}

bool FeedViewController::canEditRowAtIndexPath(TableView&, const IndexPath&) {
    return true;
}

bool FeedViewController::canMoveRowAtIndexPath(TableView&, const IndexPath&) {
    return false; // the panels delete; reordering belongs to the main menu
}

void FeedViewController::commitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                                            const IndexPath& indexPath) {
    CorvaneAppDelegate* d = app();
    if (style != TableViewCellEditingStyle::Delete || !d)
        return;
    // Each delete, with the renumbering of the rows that stay, is one change of its store.
    if (&table == tableView.get()) {
        if (indexPath.row < 0 || indexPath.row >= int(d->faves.size()))
            return;
        if (store::Failure failure = d->removeFave(d->faves[size_t(indexPath.row)])) {
            d->presentStoreFailure("Favorite Not Deleted", failure);
            table.reloadData();
            return;
        }
        table.deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Right);
        return;
    }
    if (indexPath.row < 0 || indexPath.row >= int(d->bookmarks.size()))
        return;
    if (store::Failure failure = d->removeRec(d->bookmarks[size_t(indexPath.row)])) {
        d->presentStoreFailure("Recording Not Deleted", failure);
        table.reloadData();
        return;
    }
    table.deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Right);
    table.reloadData();
}

std::shared_ptr<Bookmark> FeedViewController::tappedRecording() const {
    auto recording = tappedRecording_.lock();
    CorvaneAppDelegate* d = app();
    if (!recording || !d)
        return nullptr;
    // Only while it is still one of the stored recordings.
    const auto& list = d->bookmarks;
    return std::find(list.begin(), list.end(), recording) != list.end() ? recording : nullptr;
}
