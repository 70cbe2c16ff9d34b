// The player's sheets (station, recordings, share) and their one dispatcher, saving the feed as a
// favourite, sharing the station through the desktop's activity sheet, replaying a recording,
// the instructions and the outside pages.
#include "player/FeedViewController.h"

#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "core/Feed.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/webview/WebView.h"
#include "player/PlayerActionsLogic.h"

#include <QDir>
#include <QSaveFile>
#include <QUrl>

using namespace platform::ui;

namespace {

// The tags let clickedButtonAtIndex tell which sheet a press came from. makeSheet stamps one on
// each sheet it builds, and a tag outside these three falls to the default case and does nothing.
constexpr int kStationSheet = 1;
constexpr int kRecordingsSheet = 2;
constexpr int kShareSheet = 3;

// The application checks the address against where it came from and tells the user when it
// cannot be opened.
void openAddress(const std::string& address, URLOrigin origin = URLOrigin::Program) {
    // With no shared application the address is dropped without a word. Only the share-by-mail
    // path passes URLOrigin::Mail; every other caller takes the Program default.
    if (Application* app = Application::shared())
        app->openURL(address, origin);
}

// The activity sheet asks for its five items one after another; these tell the calls apart.
// Process-wide, as the sheet gives nothing else to go by.
struct ItemCounter {
    // The sheet is only compared by address, to notice that a new sheet is asking; it is never
    // dereferenced here. counter counts calls since the last reset.
    const ActivitySheet* sheet = nullptr;
    int counter = 0;
};
// Two separate counters, because the placeholder calls and the item calls run as sequences of
// their own, each reset when a different sheet asks.
ItemCounter placeholderCounter;
ItemCounter itemCounter;

} // namespace

// Each sheet gets this screen as its delegate, so every press comes back to clickedButtonAtIndex,
// which reads the tag to pick the action; indices count from 0 over the given buttons.
static std::shared_ptr<ActionSheet> makeSheet(FeedViewController& screen, const std::string& title,
                                       const std::vector<std::string>& buttons, int tag) {
    auto sheet = ActionSheet::create(
        title,
        std::static_pointer_cast<ActionSheetDelegate>(std::static_pointer_cast<FeedViewController>(screen.shared_from_this())),
        "Cancel", buttons);
    sheet->setTag(tag);
    sheet->setActionSheetStyle(ActionSheetStyle::BlackTranslucent);
    return sheet;
}

void FeedViewController::showActionSheet() {
    // Only the station sheet checks for a loaded view; the other two sheets call view() directly.
    if (!isViewLoaded()) {
        platform::logLine("self.view nil");
        return;
    }
    makeSheet(*this, "",
              {"Add to Favorites", "Share Station Info", "Pick New Skin", "Default Skin", "Background Mode",
               "Instructions"},
              kStationSheet)
        ->showInView(*view());
}

void FeedViewController::showActionSheet2() {
    makeSheet(*this, "", {"Share by Email", "Play Recording", "Edit Name"}, kRecordingsSheet)->showInView(*view());
}

void FeedViewController::showShareActionSheet() {
    makeSheet(*this, "Share Station Info", {"Share by Email", "Share By Twitter", "Copy Station Info to Clipboard"},
              kShareSheet)
        ->showInView(*view());
}

void FeedViewController::clickedButtonAtIndex(ActionSheet& sheet, int index) {
    // The address and name are read once before the switch; only the share sheet uses them.
    const std::string urlText = downloadSourceField->text();
    const std::string name = feed_->cdescr().value_or(std::string());
    switch (sheet.tag()) {
    case kStationSheet:
        // Indices follow the button order given in showActionSheet; any other index does nothing.
        switch (index) {
        case 0:
            addFave();
            break;
        case 1:
            shareStationInfo();
            break;
        case 2:
            grabImage();
            break;
        case 3:
            deleteImage();
            break;
        case 4:
            openStationLink();
            break;
        case 5:
            showInstructions();
            break;
        default:
            break;
        }
        break;
    case kRecordingsSheet:
        if (index == 0) {
            // This mails whatever audioData holds at this moment. displayComposerSheet checks
            // canSendMail itself and shows its own alert when mail is not possible.
            displayComposerSheet(audioData);
        } else if (index == 1) {
            playRecording();
        } else if (index == 2) {
            // Edit Name fills the field with the tapped recording's name, or leaves it empty when
            // there is no recording or no name. It then opens the bar, which moves the list down
            // by the bar's height, and gives the field the keyboard.
            auto recording = tappedRecording();
            recNameField->setText(recording ? recording->text().value_or(std::string()) : std::string());
            showRenameBar(true);
            recNameField->becomeFirstResponder();
        }
        // Mailed (the mail program has its file), written out to play, or not wanted: the
        // audio stays in the file, not in memory.
        audioData = nullptr;
        tableViewRec->reloadData();
        break;
    case kShareSheet:
        // Index 0 mails the station link, 1 opens the microblog page for the name, and 2 copies
        // text to the general pasteboard; any other index does nothing.
        if (index == 0)
            openAddress(player::shareMailAddress(player::stationLink(*feed_, urlText)), URLOrigin::Mail);
        else if (index == 1)
            openAddress(player::microblogAddress(name));
        else if (index == 2)
            Pasteboard::generalPasteboard().setString(player::clipboardText(name));
        break;
    default:
        break;
    }
}

void FeedViewController::addFave() {
    // When clisteners() tests false, nothing is saved and the user is told nothing.
    if (!feed_->clisteners())
        return;
    CorvaneAppDelegate* d = CorvaneAppDelegate::shared();
    if (!d)
        return;
    const Feed& f = *feed_;
    // cid, cmount, clat and clon become empty strings when they are missing, while cdescr, cgenre
    // and the rest carry a missing value over as missing.
    const std::optional<std::string> empty(std::string{});
    store::Failure failure;
    auto fave = d->addFave(
        [&](Fave& fave) {
            fave.updateDescr(f.cdescr().value_or(std::string()));
            fave.setCdescr(f.cdescr()); // a missing name stays missing
            fave.setCgenre(f.cgenre());
            fave.setCid(f.cid() ? f.cid() : empty);
            fave.setCstatus(f.cstatus());
            fave.setClisteners(f.clisteners());
            fave.setChost(f.chost());
            fave.setCport(f.cport());
            fave.setCmount(f.cmount() ? f.cmount() : empty);
            fave.setCbitrate(f.cbitrate());
            fave.setClat(f.clat() ? f.clat() : empty);
            fave.setClon(f.clon() ? f.clon() : empty);
            fave.setPos(int32_t(d->faves.size()));
        },
        &failure);
    // On failure the store's own failure is shown. The favourites table reloads either way.
    if (!fave)
        d->presentStoreFailure("Favorite Not Saved", failure);
    tableView->reloadData();
}

void FeedViewController::shareStationInfo() {
    // The text is kept in the settings so that itemForActivityType can read it back during the
    // sheet's later calls.
    platform::UserDefaults::standard().setString("shareText",
                                                 player::shareText(feed_->cdescr().value_or(std::string())));
    presentActivitySheet();
}

void FeedViewController::presentActivitySheet() {
    auto self = std::static_pointer_cast<ActivityItemSource>(
        std::static_pointer_cast<FeedViewController>(shared_from_this()));
    // Five slots all point weakly at this screen, so the sheet asks this screen once per slot; the
    // two counters below tell these calls apart.
    std::vector<std::weak_ptr<ActivityItemSource>> items(5, self);
    auto sheet = ActivitySheet::create(items);
    sheet->setExcludedActivityTypes(
        {ActivityType::Print, ActivityType::AssignToContact, ActivityType::SaveToCameraRoll});
    // The post handler builds the tweet address itself, with the text escaped as a query value,
    // and opens it with no origin argument.
    sheet->setPostHandler([](const std::string& text) {
        if (Application* app = Application::shared())
            app->openURL("https://" + player::microblogHost() + "/intent/tweet?text=" + player::escapeQueryValue(text));
    });
    sheet->presentFromView(*view());
}

ActivityItem FeedViewController::activityViewControllerPlaceholderItem(ActivitySheet& sheet) {
    // A new sheet, or a counter that has reached 4, resets the count and gets empty text. The
    // calls that follow pass 1 to 4, so a new sheet sees empty, 1, 2, 3, 4 and then empty again.
    if (placeholderCounter.sheet != &sheet || placeholderCounter.counter == 4) {
        placeholderCounter.sheet = &sheet;
        placeholderCounter.counter = 0;
        return ActivityItem::text({});
    }
    return player::placeholderItem(++placeholderCounter.counter);
}

ActivityItem FeedViewController::itemForActivityType(ActivitySheet& sheet, ActivityType type) {
    // A new sheet starts at 0; otherwise the count rises until a call finds it above 3. A new
    // sheet's calls therefore pass 0, 1, 2, 3, 4 and then 0 again.
    if (itemCounter.sheet != &sheet || itemCounter.counter > 3) {
        itemCounter.sheet = &sheet;
        itemCounter.counter = 0;
    } else {
        ++itemCounter.counter;
    }
    return player::activityItem(type, itemCounter.counter, feed_->cdescr().value_or(std::string()),
                                downloadSourceField->text(),
                                platform::UserDefaults::standard().stringForKey("shareText"));
}

void FeedViewController::playRecording() {
    // Playing a recording stops the stream first and puts back the play image and the start text.
    destroyStreamer();
    setButtonImage(std::string(kPlayImage));
    playInfo->setText(kStartText);

    // The same file in the documents directory is written on each play. A failed write is only
    // logged, and the load below still goes ahead with whatever file is there.
    const QString path = QDir(QString::fromStdString(platform::documentsDirectory()))
                             .filePath(QString::fromLatin1(player::kPlaybackFileName));
    QSaveFile file(path); // written whole or not at all
    // With no audio, the empty literal and a size of 0 write nothing, so the file comes out empty.
    const char* bytes = audioData ? reinterpret_cast<const char*>(audioData->data()) : "";
    const qint64 size = audioData ? qint64(audioData->size()) : 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes, size) != size || !file.commit())
        platform::logLine("Recording.mp3 could not be written: " + file.errorString().toStdString());

    // The hidden player view is made on first use: a web view starts a renderer of its own,
    // which a player screen that never plays a recording should not carry.
    if (!webView2) {
        webView2 = std::make_shared<WebView>();
        // The view is a 1×1 point in the corner. It is unhidden only around loadFile and hidden
        // again straight after.
        webView2->setFrame({0, 0, 1, 1});
        view()->addSubview(webView2);
    }
    webView2->setHidden(false);
    // The view is there to play the file: it starts without a click into the page.
    webView2->setMediaPlaybackRequiresUserAction(false);
    webView2->loadFile(path.toStdString());
    webView2->setHidden(true);
}

void FeedViewController::showInstructions() {
    AlertView::create("Instructions", player::instructionsMessage(), {}, "OK")->show();
}

void FeedViewController::openStationLink() {
    // The link is built from the feed and the address currently in the source field.
    openAddress(player::stationLink(*feed_, downloadSourceField->text()));
}

// These three open fixed pages through openAddress with the Program origin.
void FeedViewController::upgradeApp() {
    openAddress(player::vellumStorePage());
}

void FeedViewController::openChat() {
    openAddress(player::chatPage());
}

void FeedViewController::showQuillfen() {
    openAddress(player::makerSite());
}
