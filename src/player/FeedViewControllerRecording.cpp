// The player's recording: a second, plain download of the stream address held in memory and
// stored as a recording when the user saves, when the download ends or fails, or when the screen
// leaves view; the recording bar, the rename bar and mailing a recording.
#include "player/FeedViewController.h"

#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/VisibilityFollower.h"
#include "player/PlayerActionsLogic.h"

#include <QDateTime>
#include <algorithm>

using namespace platform::ui;

void FeedViewController::installRecordingInterface(double sx, double sy) {
    View& v = *view();
    auto weak = weakSelf();
    auto shouldReturn = [weak](TextField& field) {
        auto self = weak.lock();
        return self ? self->textFieldShouldReturn(field) : true;
    };
    auto L = [sx, sy](double x, double y, double w, double h) { return Rect{x * sx, y * sy, w * sx, h * sy}; };

    // The screen starts idle: "REC" (bordered) and "Help".
    recButton = std::make_shared<BarButtonItem>("REC", [weak] {
        if (auto self = weak.lock())
            self->startConnection();
    });
    recSaveButton = std::make_shared<BarButtonItem>("Help", [weak] {
        if (auto self = weak.lock())
            self->cancelAndSave();
    });
    emailButton = std::make_shared<BarButtonItem>("Email", [weak] {
        if (auto self = weak.lock())
            self->cancelAndEmail();
    });
    recName = std::make_shared<TextField>();
    // A short hint: the field is as narrow as the buttons beside the play button.
    recName->setPlaceholder("Name");
    recName->setAccessibilityLabel("Recording name");
    recName->setShouldReturnHandler(shouldReturn);
    setBackgroundColor(*recName, Color::white());
    setTextColor(*recName, Color{0, 0, 0, 1});

    // The recording controls sit beside the play button, where they stay within reach while
    // the panels change: REC and Help/Save on its left, the name and Email on its right.
    recordingToolbar = std::make_shared<Toolbar>(Toolbar::Orientation::Vertical);
    recordingToolbar->setFrame(L(12, 240, 100, 72));
    recordingToolbar->setAccessibilityLabel("Recording");
    v.addSubview(recordingToolbar);
    recordingToolbar->addItem(recButton);
    recordingToolbar->addItem(recSaveButton);
    auto nameBar = std::make_shared<Toolbar>(Toolbar::Orientation::Vertical);
    nameBar->setFrame(L(208, 240, 100, 72));
    nameBar->setAccessibilityLabel("Recording name and mail");
    v.addSubview(nameBar);
    nameBar->addView(recName, 0);
    nameBar->addItem(emailButton);
    recordingNameBar_ = nameBar;

    // The rename bar opens at the top of the recordings list's place (from its sheet), under the
    // row of tool buttons, and closes when the list does. Below the tool buttons' row, the list
    // shows the recordings.
    const Rect list = tableViewRec->frame();
    const double toolRow = 26 * sy;
    recordingsListFrame_ = {list.x, list.y + toolRow, list.width, std::max(0.0, list.height - toolRow)};
    tableViewRec->setFrame(recordingsListFrame_);
    auto renameBar = std::make_shared<Toolbar>();
    renameBar->setFrame({list.x, list.y + toolRow, list.width, 32 * sy});
    renameBar->setAccessibilityLabel("Rename recording");
    setBackgroundColor(*renameBar, Color{0.1, 0.1, 0.1, 1});
    v.addSubview(renameBar);
    recNameField = std::make_shared<TextField>();
    recNameField->setAccessibilityLabel("New name");
    recNameField->setShouldReturnHandler(shouldReturn);
    setBackgroundColor(*recNameField, Color::white());
    setTextColor(*recNameField, Color{0, 0, 0, 1});
    renameBar->addView(recNameField);
    renameBar->addItem(std::make_shared<BarButtonItem>("Rename", [weak] {
        if (auto self = weak.lock())
            self->setRecordingName();
    }));
    renameBar->addItem(std::make_shared<BarButtonItem>("Cancel", [weak] {
        if (auto self = weak.lock())
            self->cancelRecordingName();
    }));
    renameBar->setHidden(true);
    recNameToolbar = renameBar;
    hideWith(*tableViewRec, *renameBar);
    showIdleLook();
}

bool FeedViewController::isRecording() const {
    return (theConnection || stoppedRecording_) && recSaveButton && recSaveButton->title() == "Save";
}

void FeedViewController::showIdleLook() {
    recButton->setTitle("REC");
    recButton->setStyle(BarButtonItemStyle::Bordered);
    recSaveButton->setTitle("Help");
}

void FeedViewController::showRecordingLook() {
    recButton->setTitle("REC");
    recButton->setStyle(BarButtonItemStyle::Done);
    recSaveButton->setTitle("Save");
}

namespace {

using Audio = Bookmark::Audio;

// Tells the user in an alert while the window is in front, else in a desktop notification.
void tell(const std::string& title, const std::string& message) {
    platform::log("%s: %s", title.c_str(), message.c_str());
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate || delegate->uiIsVisible)
        AlertView::create(title, message, {}, "OK")->show();
    else if (auto* app = Application::shared())
        app->presentLocalNotificationNow({title + ": " + message, platform::localizedString("Open")});
}

// A new recording, first in the list, with its audio (shared, not copied), address and name:
// one change of the store.
store::Failure storeRecording(const Audio& audio, const std::string& url, const std::string& name) {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate)
        return store::Failure{store::Failure::Kind::Other, {}, "the recordings store is not open"};
    store::Failure failure;
    auto recording = delegate->addRec(
        [&](Bookmark& recording) {
            recording.updateSite(audio);
            recording.setUrl(url);
            recording.setText(name);
            recording.setPos(int32_t(delegate->bookmarks.size()));
        },
        &failure);
    return recording ? store::Failure{} : failure;
}

// A recording whose save failed as its screen was closed: nothing on screen holds it any more, so
// the alert that tells of it keeps it until the user stores it (Save Again) or lets it go
// (Discard). Should the program end first, it is tried once more and otherwise said to be lost.
class OrphanRecording : public AlertViewDelegate, public std::enable_shared_from_this<OrphanRecording> {
public:
    static void keep(Audio audio, std::string url, std::string name, const store::Failure& failure) {
        auto orphan = std::make_shared<OrphanRecording>();
        orphan->audio_ = std::move(audio);
        orphan->url_ = std::move(url);
        orphan->name_ = std::move(name);
        if (all().empty())
            platform::NotificationCenter::defaultCenter().addObserver(
                &all(), kApplicationWillTerminateNotification, nullptr,
                [](const platform::Notification&) { lastChance(); });
        all().push_back(orphan);
        orphan->ask(failure);
    }

    void clickedButtonAtIndex(AlertView&, int index) override {
        auto self = shared_from_this();
        if (index == 1) {
            if (store::Failure failure = storeRecording(audio_, url_, name_)) {
                ask(failure);
                return;
            }
            platform::logLine("Saved");
        } else {
            platform::logLine("Recording discarded");
        }
        forget();
    }

private:
    static std::vector<std::shared_ptr<OrphanRecording>>& all() {
        static std::vector<std::shared_ptr<OrphanRecording>> orphans;
        return orphans;
    }

    static void lastChance() {
        const auto orphans = all();
        for (const auto& orphan : orphans) {
            if (store::Failure failure = storeRecording(orphan->audio_, orphan->url_, orphan->name_))
                tell("Recording Lost", player::recordingLostMessage(orphan->name_, failure));
            orphan->forget();
        }
    }

    void ask(const store::Failure& failure) {
        auto alert = AlertView::create(
            "Recording Not Saved",
            failure.describe() + " The recording \"" + name_ +
                "\" is kept until you choose: Save Again stores it, Discard throws it away.",
            std::static_pointer_cast<AlertViewDelegate>(shared_from_this()), "Discard", {"Save Again"});
        platform::log("Recording Not Saved: %s", alert->message().c_str());
        alert->show();
    }

    void forget() {
        auto& orphans = all();
        orphans.erase(std::remove(orphans.begin(), orphans.end(), shared_from_this()), orphans.end());
        if (orphans.empty())
            platform::NotificationCenter::defaultCenter().removeObserver(
                &all(), kApplicationWillTerminateNotification, nullptr);
    }

    Audio audio_;
    std::string url_, name_;
};

} // namespace

void FeedViewController::startConnection() {
    if (isRecording()) {
        // REC again: the recording (running, or kept after a failed save) is thrown away.
        endRecording();
        return;
    }
    const std::string address = downloadSourceField->text();
    // No "icy-metadata" field: the station then sends the audio alone.
    std::shared_ptr<platform::URLConnection> connection;
    if (player::isRecordableAddress(address)) {
        platform::URLRequest request(address, player::kRecordingTimeoutSeconds);
        request.acceptsICYResponse = true; // many stations answer "ICY 200 OK"
        // A recording runs as long as the user lets it; the screen counts and bounds what it keeps.
        request.maximumBodyLength = 0;
        connection = platform::URLConnection::start(request, this);
    }
    if (!connection) {
        showAlert("Connection Failed", "Recording is not possible at the moment", "Cancel");
        showIdleLook();
        return;
    }
    theConnection = connection;
    receivedData.clear();
    showRecordingLook();
}

void FeedViewController::stopRecording() {
    if (stoppedRecording_)
        return;
    // What is saved is what arrived until now: the download ends here, whatever the save
    // answers, and its bytes move (not copy) into the recording.
    if (theConnection)
        theConnection->cancel();
    theConnection = nullptr;
    stoppedRecording_ = StoppedRecording{std::make_shared<const Bookmark::Bytes>(std::move(receivedData)),
                                         downloadSourceField->text(), QDateTime::currentMSecsSinceEpoch()};
    receivedData = Bookmark::Bytes();
}

store::Failure FeedViewController::saveRecording() {
    stopRecording();
    const std::string name = player::recordingName(
        recName->text(), QDateTime::fromMSecsSinceEpoch(stoppedRecording_->stoppedAtMs));
    store::Failure failure = storeRecording(stoppedRecording_->audio, stoppedRecording_->url, name);
    tableViewRec->reloadData();
    if (failure) {
        // Kept whole, stopped: Save stores it once the cause is gone, REC throws it away.
        showRecordingLook();
        return failure;
    }
    stoppedRecording_.reset();
    showIdleLook();
    return {};
}

void FeedViewController::tellRecordingKept(const store::Failure& failure, const std::string& before) {
    tell("Recording Not Saved",
         before + failure.describe() +
             " The recording is kept: press Save to store it, or REC to throw it away.");
}

void FeedViewController::applicationWillTerminate() {
    if (!isRecording())
        return;
    platform::logLine("Saved at exit");
    const std::string name = player::recordingName(recName->text(), QDateTime::currentDateTime());
    if (store::Failure failure = saveRecording())
        // Nothing can keep it past the program's end: said plainly, with no "try again".
        tell("Recording Lost", player::recordingLostMessage(name, failure));
    endRecording();
}

void FeedViewController::recordingLimitReached() {
    platform::logLine("Recording limit reached");
    const std::string reached = "The recording reached " +
                                std::to_string(player::recordingLimitBytes() >> 20) +
                                " MB, the most Corvane keeps in one recording.";
    if (store::Failure failure = saveRecording()) {
        tellRecordingKept(failure, reached + " It was stopped. ");
        return;
    }
    showAlert("Recording Stopped", reached + " It was stopped and saved.", "OK");
}

void FeedViewController::endRecording() {
    if (theConnection)
        theConnection->cancel();
    theConnection = nullptr;
    receivedData = Bookmark::Bytes();
    stoppedRecording_.reset();
    showIdleLook();
}

void FeedViewController::cancelAndSave() {
    if (isRecording()) {
        if (store::Failure failure = saveRecording())
            tellRecordingKept(failure); // a failed save is told, never logged as saved
        else
            platform::logLine("Saved");
        return;
    }
    showAlert("How to Record",
              "Press REC. Then, press Save to stop and save the recording. If you press REC again instead, it will "
              "cancel the recording. To delete a recording, swipe your finger across it, and press Delete.",
              "Okay");
}

void FeedViewController::cancelAndEmail() {
    if (!isRecording()) {
        showAlert("Nothing to Email",
                  "Press the REC button first to start recording. Press this button when you want to stop, save and "
                  "email the recording.",
                  "Okay");
        return;
    }
    stopRecording();
    // The saved row and the mail share the one buffer; it goes once the mail program has it.
    const Audio audio = stoppedRecording_->audio;
    if (store::Failure failure = saveRecording()) {
        // Not mailed either: Email (or Save) again once the cause is gone.
        tellRecordingKept(failure);
        return;
    }
    if (MailComposer::canSendMail()) {
        displayComposerSheet(audio);
    } else {
        // The recording is kept; the user learns why no mail came up.
        platform::logLine("Can't send mail");
        MailComposer::presentCannotSendMailAlert();
    }
}

void FeedViewController::displayComposerSheet(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    if (!MailComposer::canSendMail()) {
        platform::logLine("Can't send mail");
        MailComposer::presentCannotSendMailAlert();
        return;
    }
    auto composer = MailComposer::create();
    composer->setMailComposeDelegate(
        std::static_pointer_cast<MailComposeDelegate>(std::static_pointer_cast<FeedViewController>(shared_from_this())));
    composer->setSubject(player::kRecordingMailSubject);
    composer->addAttachmentData(bytes, player::kRecordingMimeType, player::kRecordingFileName);
    composer->setMessageBody(player::recordingMailBody(), false);
    mailComposer_ = composer;
    composer->present();
}

void FeedViewController::mailComposeControllerDidFinish(MailComposer& composer, MailComposeResult, const std::string&) {
    composer.dismiss();
    if (mailComposer_.get() == &composer)
        mailComposer_ = nullptr;
}

void FeedViewController::setRecordingName() {
    if (std::shared_ptr<Bookmark> recording = tappedRecording()) {
        const store::RowMark before = recording->saved();
        Bookmark::Text oldName = recording->text();
        recording->updatePos(recording->pos());
        recording->setText(recNameField->text());
        if (store::Failure failure = recording->dehydrate()) {
            recording->setText(std::move(oldName));
            recording->restore(before);
            if (CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared())
                delegate->presentStoreFailure("Recording Not Renamed", failure);
        }
    }
    showRenameBar(false);
    tableViewRec->reloadData();
}

void FeedViewController::cancelRecordingName() {
    showRenameBar(false);
}

void FeedViewController::showRenameBar(bool shown) {
    const bool wasShown = !recNameToolbar->isHidden();
    const double barHeight = recNameToolbar->frame().height;
    Rect list = recordingsListFrame_;
    if (shown) {
        list.y += barHeight;
        list.height = std::max(0.0, list.height - barHeight);
    }
    tableViewRec->setFrame(list);
    recNameToolbar->setHidden(!shown);
    if (shown || !wasShown)
        return;
    recNameField->resignFirstResponder();
    // The keyboard goes back to the renamed row, not to whatever follows the closed bar (the
    // hidden tools page, where nothing would show it).
    if (tableViewRec->isHidden())
        return;
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    const auto recording = tappedRecording();
    if (!delegate || !recording)
        return;
    const auto& list2 = delegate->bookmarks;
    const auto at = std::find(list2.begin(), list2.end(), recording);
    if (at != list2.end())
        tableViewRec->focusRowAtIndexPath({0, int(at - list2.begin())});
}

void FeedViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    platform::logLine(isMovingFromParentViewController() ? "popped" : "something pushed on top");
    platform::logLine("didDisappear");
    shown_ = false;
    stopScreenTimers();
    holdWhileLeft(observedEngineAddress_ != nullptr);
    if (!isRecording())
        return;
    store::Failure failure = saveRecording();
    if (!failure)
        return;
    if (isMovingFromParentViewController()) {
        // Back to the list: this screen goes away, so the recording goes to an alert of its own.
        const std::string name = player::recordingName(
            recName->text(), QDateTime::fromMSecsSinceEpoch(stoppedRecording_->stoppedAtMs));
        OrphanRecording::keep(stoppedRecording_->audio, stoppedRecording_->url, name, failure);
        endRecording();
        return;
    }
    // Only covered: the screen comes back with the recording kept, ready for Save.
    tellRecordingKept(failure);
}
