// The player's recording: a second, plain download of the stream address held in memory and
// stored as a recording when the user saves, when the download ends or fails, or when the screen
// leaves view; the recording bar, the rename bar and mailing a recording.
#include "player/FeedViewController.h"

#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/AlertView.h"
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
    recName->setPlaceholder("Recording name");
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

    // The rename bar opens over the top of the recordings list (from its sheet), under the row
    // of tool buttons, and closes when the list does. Below the tool buttons' row, the list
    // shows the recordings.
    const Rect list = tableViewRec->frame();
    const double toolRow = 26 * sy;
    tableViewRec->setFrame({list.x, list.y + toolRow, list.width, std::max(0.0, list.height - toolRow)});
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
    return theConnection && recSaveButton && recSaveButton->title() == "Save";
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

void FeedViewController::startConnection() {
    if (isRecording()) {
        // REC again: the recording is thrown away.
        showIdleLook();
        theConnection->cancel();
        theConnection = nullptr;
        receivedData.clear();
        receivedData.shrink_to_fit();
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

bool FeedViewController::saveRecording() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate)
        return false;
    const std::string url = downloadSourceField->text();
    const std::string name = player::recordingName(recName->text(), QDateTime::currentDateTime());
    store::Failure failure;
    // The new row with its audio, address, name and position is one change of the store.
    auto recording = delegate->addRec(
        [&](Bookmark& recording) {
            recording.updateSite(Bookmark::Bytes(receivedData.begin(), receivedData.end()));
            recording.setUrl(url);
            recording.setText(name);
            recording.setPos(int32_t(delegate->bookmarks.size()));
        },
        &failure);
    if (!recording)
        delegate->presentStoreFailure("Recording Not Saved", failure);
    tableViewRec->reloadData();
    return bool(recording);
}

void FeedViewController::applicationWillTerminate() {
    if (!isRecording())
        return;
    platform::logLine("Saved at exit");
    saveRecording();
    endRecording();
}

void FeedViewController::recordingLimitReached() {
    platform::logLine("Recording limit reached");
    const bool saved = saveRecording();
    endRecording();
    if (saved)
        showAlert("Recording Stopped",
                  "The recording reached " + std::to_string(player::recordingLimitBytes() >> 20) +
                      " MB, the most Corvane keeps in one recording. It was stopped and saved.",
                  "OK");
}

void FeedViewController::endRecording() {
    if (theConnection)
        theConnection->cancel();
    theConnection = nullptr;
    receivedData.clear();
    receivedData.shrink_to_fit();
    showIdleLook();
}

void FeedViewController::cancelAndSave() {
    if (isRecording()) {
        if (saveRecording()) // a failed save is told, never logged as saved
            platform::logLine("Saved");
        endRecording();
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
    saveRecording();
    if (MailComposer::canSendMail()) {
        displayComposerSheet(receivedData);
    } else {
        // The recording is kept; the user learns why no mail came up.
        platform::logLine("Can't send mail");
        MailComposer::presentCannotSendMailAlert();
    }
    endRecording();
}

void FeedViewController::displayComposerSheet(const std::string& bytes) {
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
    recNameToolbar->setHidden(true);
    recNameField->resignFirstResponder();
    tableViewRec->reloadData();
}

void FeedViewController::cancelRecordingName() {
    recNameToolbar->setHidden(true);
    recNameField->resignFirstResponder();
}

void FeedViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    platform::logLine(isMovingFromParentViewController() ? "popped" : "something pushed on top");
    platform::logLine("didDisappear");
    if (isRecording()) {
        saveRecording();
        endRecording();
    }
}
