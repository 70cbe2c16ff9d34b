// The player screen's lower half: the five-panel switcher, the chat text, the clock, the timer
// page, the recordings toggle and the siren. The tools' states are the images their buttons
// show; every test below reads the button's image back. The two toggles also say their state
// to screen readers (selected), which cannot see the picture.
#include "player/FeedViewController.h"

#include "platform/audio/SoundFilePlayer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MirrorLabel.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/webview/WebView.h"
#include "player/ChatReferenceLogic.h"

using namespace platform::ui;

namespace {

constexpr const char* kTimerOff = "icon_alarm-clock.png";
constexpr const char* kTimerOn = "cancelAlarm.png";
constexpr const char* kBackImage = "BackButton.png";
constexpr const char* kBackCleared = "clearButton.png";
constexpr const char* kRecordOff = "record.png";
constexpr const char* kRecordOn = "cancelRecord.png";
constexpr const char* kSirenOff = "playSiren.png";
constexpr const char* kSirenOn = "stopSiren.png";

bool shows(const Button& b, const char* image) {
    return b.currentImageName() == image;
}

} // namespace

WebView& FeedViewController::toolsWebView() {
    if (!webView) {
        auto page = std::make_shared<WebView>();
        page->setFrame(toolsHolder_->bounds());
        page->setHidden(true);
        page->setAccessibilityLabel("Tools");
        page->setBackgroundClear(true);
        auto weak = weakSelf();
        std::weak_ptr<View> weakPage = page;
        page->setShouldStartLoadHandler([weak, weakPage](const std::string& url, WebViewNavigationType type) {
            auto self = weak.lock();
            auto view = std::static_pointer_cast<WebView>(weakPage.lock());
            const bool start = self && view ? self->shouldStartLoadWithRequest(*view, url, type) : true;
            // A command ("sleep") may have let go of this screen's last other owner: it goes,
            // with this view, after the engine's question has been answered.
            if (self && self.use_count() == 1)
                platform::dispatchMain([last = std::move(self)] {});
            return start;
        });
        toolsHolder_->addSubview(page);
        webView = page;
        webView->loadFile(platform::resourcePath("index2.htm"));
    }
    return *webView;
}

bool FeedViewController::toolsPageHidden() const {
    return !webView || webView->isHidden();
}

void FeedViewController::segmentValueChanged(SegmentedControl& control) {
    const int panel = control.selectedSegmentIndex();
    if (panel < 0 || panel > 4)
        return;
    const bool tools = panel == 4;
    if (tools)
        toolsWebView().setHidden(false);
    else if (webView)
        webView->setHidden(true);
    mapView->setHidden(panel != 3);
    tableView->setHidden(panel != 1);
    tableViewRec->setHidden(true);
    // While the timer page is up the back button stays hidden.
    if (!tools)
        backButton->setHidden(true);
    else if (!shows(*backButton, kBackCleared))
        backButton->setHidden(false);
    innerFrame->setHidden(panel == 0);
    // The map keeps the background as the panel before it left it.
    if (panel != 3)
        innerBack->setHidden(panel == 0);
    chatButton->setHidden(panel != 2);
    codeInfo->setHidden(panel != 2);
    quillfenButton->setHidden(panel != 0);
    for (Button* b : {timeButton.get(), timerButton.get(), sirenButton.get(), recordButton.get()})
        b->setHidden(!tools);
    if (panel == 2)
        codeInfo->setText(chatReferenceText());
    if (tools) {
        recordButton->setImage(kRecordOff);
        recordButton->setSelected(false);
    }
}

void FeedViewController::showTime() {
    if (tableViewRec->isHidden()) {
        showRenameBar(false); // closed with the list when it was last hidden: the list's whole place
        tableViewRec->setHidden(false);
        if (webView)
            webView->setHidden(true);
        backButton->setHidden(true);
        recordButton->setImage(kRecordOn);
        recordButton->setSelected(true);
    } else {
        tableViewRec->setHidden(true);
        toolsWebView().setHidden(false);
        if (!shows(*backButton, kBackCleared))
            backButton->setHidden(false);
        recordButton->setImage(kRecordOff);
        recordButton->setSelected(false);
    }
}

void FeedViewController::showTimer() {
    if (shows(*timerButton, kTimerOn)) {
        timerButton->setImage(kTimerOff);
        timerButton->setSelected(false);
        backButton->setImage(kBackImage);
        if (!toolsPageHidden())
            backButton->setHidden(false);
        WebView& page = toolsWebView();
        // Back to the page shown before the timer page; when the engine kept no history (the
        // timer page was the first load), that is the tools page.
        if (page.canGoBack())
            page.goBack();
        else
            page.loadFile(platform::resourcePath("index2.htm"));
    } else {
        backButton->setImage(kBackCleared);
        backButton->setHidden(true);
        timerButton->setImage(kTimerOn);
        timerButton->setSelected(true);
        toolsWebView().loadFile(platform::resourcePath("timer.htm"));
    }
}

void FeedViewController::toolsBack() {
    if (webView && webView->canGoBack())
        webView->goBack();
}

void FeedViewController::playUSPoliceSiren() {
    if (audioPlayer && audioPlayer->isPlaying()) {
        audioPlayer->stop();
        sirenButton->setImage(kSirenOff);
        return;
    }
    // The old player (if any) stops and goes; the new one starts from the beginning.
    audioPlayer.reset();
    std::shared_ptr<platform::audio::SoundFilePlayer> player =
        platform::audio::SoundFilePlayer::initWithContentsOfURL(platform::resourcePath("USA_Police_Siren.wav"));
    if (player) {
        player->prepareToPlay();
        player->play();
        player->setNumberOfLoops(999);
    } else {
        platform::logLine("Siren sound missing");
    }
    audioPlayer = player;
    sirenButton->setImage(kSirenOn);
}

void FeedViewController::toggleTime() {
    const bool show = clockLabel->isHidden();
    clockLabel->setHidden(!show);
    clockLabelReflect->setHidden(!show);
}
