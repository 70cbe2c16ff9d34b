// The player screen's life cycle: loading, appearing, the application's timer and refresh
// notifications, feed resolution and release.
#include "player/FeedViewController.h"

#include "platform/ui/MapGeometry.h"

#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "engine/StreamEngine.h"
#include "platform/audio/SoundFilePlayer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/RemoteCommandCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LevelMeterView.h"
#include "platform/ui/MapGeometry.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/MirrorLabel.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/TextView.h"
#include "platform/ui/VolumeView.h"
#include "platform/ui/webview/WebView.h"
#include "player/FeedResolution.h"
#include "player/MyAnnotation.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QTime>
#include <algorithm>
#include <cstdlib>

using namespace platform::ui;

namespace {

std::string textOf(const Feed::Text& t) {
    return t.value_or(std::string());
}

} // namespace

FeedViewController::FeedViewController() = default;

FeedViewController::~FeedViewController() {
    // The lists outlive no screen, but must not call back into one being destroyed.
    for (auto* table : {tableView.get(), tableViewRec.get()})
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    if (theConnection)
        theConnection->cancel();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (levelMeterUpdateTimer_)
        levelMeterUpdateTimer_->invalidate();
    if (progressUpdateTimer_)
        progressUpdateTimer_->invalidate();
    if (myTicker_)
        myTicker_->invalidate();
    if (albumLookupDelay_)
        albumLookupDelay_->invalidate();
    if (artworkDownload_)
        artworkDownload_->cancel();
    if (mapView) {
        mapView->setDelegate(nullptr);
        mapView->removeAnnotations();
    }
    platform::media::RemoteCommandCenter::shared().resignFirstResponder(this);
    platform::logLine("dealloc");
}

std::weak_ptr<FeedViewController> FeedViewController::weakSelf() {
    return std::static_pointer_cast<FeedViewController>(weak_from_this().lock());
}

void FeedViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!feed_)
        feed_ = std::make_shared<Feed>();
    hideAdmob();
    downloadSourceField->setText(textOf(feed_->chost()));

    if (userInterfaceIdiom() == UserInterfaceIdiom::Pad) {
        setFont(*metadataTitleLabel, {"HelveticaNeue-Light", 28});
        setFont(*feedTitle, {"TrebuchetMS-Bold", 22});
    } else {
        setFont(*metadataTitle, {"HelveticaNeue-Light", 19});
        setFont(*feedTitle, {"TrebuchetMS-Bold", 12});
    }
    setTextColor(*feedTitle, Color::lightGray());

    const std::string name = textOf(feed_->cdescr());
    metadataTitle->setText(name);
    metadataTitleLabel->setText(name);
    feedTitle->setText(name);

    if (platform::UserDefaults::standard().boolForKey("showInfo")) {
        buttonInfo->setTitle("Hide Info");
        openMenuButton->setImage("openMenuRight.png");
        songInfo->setAlpha(1);
    } else {
        buttonInfo->setTitle("Show Info");
        openMenuButton->setImage("openMenuLeft.png");
        songInfo->setAlpha(0);
    }

    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    center.addObserver(this, "createTimers", nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->createTimersYes();
    });
    center.addObserver(this, "createTimersNo", nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->createTimersNo();
    });
    center.addObserver(this, "forceUIUpdate", nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->forceUIUpdate();
    });
    // The program ending (window closed, session over, SIGTERM) leaves the screen for good.
    center.addObserver(this, kApplicationWillTerminateNotification, nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) {
            self->applicationWillTerminate();
            self->letGoAtTermination();
        }
    });

    setButtonImage(std::string(kPlayImage));
    playInfo->setText(kStartText);

    createTimers(true);
    forceUIUpdate();
}

void FeedViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    shown_ = true;
    holdWhileLeft(false);
    const bool pad = userInterfaceIdiom() == UserInterfaceIdiom::Pad;

    // The clock: gradient-filled text over a mirrored copy that fades out downwards.
    setTextPatternImage(*clockLabel, pad ? "gradientfill.png" : "gradientfill50.png");
    clockLabelReflect->setFadeMask({0.5, 1.0}, {0.5, 0.0});
    clockLabelReflect->setFlippedVertically(true);

    setBackgroundColor(*tableView, Color::clear());
    setBackgroundColor(*tableViewRec, Color::clear());
    // The lists show what the stores hold now (other screens edit the favourites too).
    tableView->reloadData();
    tableViewRec->reloadData();

    runTimer();

    // The skin: the user's picture, else the default background of the device.
    const std::string picked = platform::UserDefaults::standard().stringForKey("pickedImage");
    bool skinned = false;
    if (!picked.empty()) {
        const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(picked));
        skinned = bgimage->setImageData(png.toStdString());
    }
    if (!skinned) {
        if (pad)
            bgimage->setImage("corvaneipad.png");
        else if (mainScreenBounds().height > 480)
            bgimage->setImage("graybg-568h.png");
        else
            bgimage->setImage("graybg.png");
    }

    // The tools page starts afresh at each appearance (once it has been made).
    if (webView)
        webView->loadFile(platform::resourcePath("index2.htm"));

    resolveFeed();

    setTitle("Corvane");
    auto weak = weakSelf();
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("Add", [weak] {
        if (auto self = weak.lock())
            self->showActionSheet();
    }));

    // One volume control, made to the holder's current size.
    if (volumeView_)
        volumeView_->removeFromSuperview();
    auto volume = std::make_shared<VolumeView>();
    volume->setFrame(volumeSlider->bounds());
    volume->sizeToFit();
    volumeSlider->addSubview(volume);
    volumeView_ = volume;
    // Tab reads the screen as it is laid out: the song button, the recording controls on the
    // play button's left, the play button, the name and Email on its right, then the volume; the
    // panel switcher, the row of tool buttons along the panel's top edge, the rename bar under
    // it, then what the panel shows (the chat's button under its text).
    View::setTabOrder({openMenuButton.get(), recordingToolbar.get(), button.get(), recordingNameBar_.get(),
                       volumeSlider.get(), segmentedControl.get(), backButton.get(), quillfenButton.get(),
                       timeButton.get(), timerButton.get(), sirenButton.get(), recordButton.get(),
                       recNameToolbar.get(), mapView.get(), tableView.get(), tableViewRec.get(), codeInfo.get(),
                       chatButton.get()});

    setButtonImage(std::string(kPlayImage));
    playInfo->setText(kStartText);
}

void FeedViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);

    // Line breaks and the blanks around the address go (a playlist line ends in CR; a typed
    // address may carry a trailing space).
    downloadSourceField->setText(FeedResolution::cleanTypedAddress(downloadSourceField->text()));

    createStreamerNew();

    if (feed_->clat() && !feed_->clat()->empty()) {
        const float lat = std::strtof(feed_->clat()->c_str(), nullptr);
        const float lon = std::strtof(textOf(feed_->clon()).c_str(), nullptr);
        // The county comes from the directory's answer: "nan", 1e30 or 95 is no place, and
        // such a pin is left off the map rather than drawn somewhere made up.
        const platform::ui::Coordinate place{lat, lon};
        if (platform::ui::isValidCoordinate(place)) {
            auto pin = std::make_shared<MyAnnotation>();
            pin->setTitle(textOf(feed_->cdescr()));
            pin->setSubtitle(textOf(feed_->cgenre()) + " - " + textOf(feed_->clisteners()) + " Listeners - " +
                             textOf(feed_->cbitrate()) + " kbps");
            pin->setCoordinate(place);
            mapView->addAnnotation(pin);
        } else {
            platform::logLine("Map: the feed's county has no place on Earth; no pin");
        }
    }

    if (webView)
        webView->setBackgroundClear(true);

    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (delegate && delegate->streamer) {
        platform::logLine("Registered Remote Control");
        if (Application* app = Application::shared())
            app->beginReceivingRemoteControlEvents();
        becomeFirstResponder();
    }
}

bool FeedViewController::becomeFirstResponder() {
    auto weak = weakSelf();
    if (weak.expired())
        return false;
    auto& commands = platform::media::RemoteCommandCenter::shared();
    // The player's play starts its stream even when none plays.
    commands.becomeFirstResponder(
        this,
        [weak](platform::media::RemoteControlEvent event) {
            if (auto self = weak.lock())
                self->remoteControlReceivedWithEvent(event);
        },
        true);
    commands.beginReceivingRemoteControlEvents();
    return true;
}

bool FeedViewController::isFirstResponder() const {
    return platform::media::RemoteCommandCenter::shared().isFirstResponder(this);
}

bool FeedViewController::textFieldShouldReturn(TextField& textField) {
    textField.resignFirstResponder();
    // Return in the rename field renames, as its Rename button does.
    if (&textField == recNameField.get() && recNameToolbar && !recNameToolbar->isHidden())
        setRecordingName();
    return true;
}

void FeedViewController::hideAdmob() {
    viewWithAd->setHidden(true);
}

void FeedViewController::createTimers(bool create) {
    if (!create) {
        if (levelMeterUpdateTimer_)
            levelMeterUpdateTimer_->invalidate();
        levelMeterUpdateTimer_ = nullptr;
        return;
    }
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate || !delegate->streamer)
        return;
    // Not shown (loaded and not yet shown: its appearance starts it; or left): nothing to draw.
    if (!shown_)
        return;
    createTimers(false);
    auto weak = weakSelf();
    levelMeterUpdateTimer_ = platform::Timer::scheduledTimer(0.1, true, [weak] {
        if (auto self = weak.lock())
            self->updateLevelMeters();
    });
}

void FeedViewController::forceUIUpdate() {
    feedTitle->setText(feedTitle->text());
    if (auto artist = currentArtist())
        metadataArtist->setText(*artist);
    if (auto title = currentTitle()) {
        metadataTitle->setText(*title);
        metadataTitleLabel->setText(*title);
    }
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (delegate && delegate->streamer) {
        playbackStateChanged(nullptr);
    } else {
        setMeters(0);
        setButtonImage(std::string(kPlayImage));
        playInfo->setText(kStartText);
    }
}

void FeedViewController::letGoAtTermination() {
    stopWatchingStream();
    if (audioPlayer && audioPlayer->isPlaying())
        audioPlayer->stop();
}

void FeedViewController::runTimer() {
    if (myTicker_)
        myTicker_->invalidate();
    // Weak: the clock must not be what keeps a left screen alive.
    auto weak = weakSelf();
    myTicker_ = platform::Timer::scheduledTimer(1.0, true, [weak] {
        if (auto self = weak.lock())
            self->showActivity();
    });
    // The time now, not the one the clock showed when the screen was left.
    showActivity();
}

void FeedViewController::stopScreenTimers() {
    if (myTicker_)
        myTicker_->invalidate();
    myTicker_ = nullptr;
    createTimers(false);
    if (progressUpdateTimer_)
        progressUpdateTimer_->invalidate();
    progressUpdateTimer_ = nullptr; // held this screen; the list of left screens may hold it now
}

namespace {
// Left screens that watch the stream they started: nothing else holds them. Main thread. Never
// destroyed: a screen still on it when the process exits (the program lets go of them when it
// terminates) must not be released after the application object is gone.
std::vector<std::shared_ptr<FeedViewController>>& leftScreens() {
    static auto* list = new std::vector<std::shared_ptr<FeedViewController>>;
    return *list;
}
} // namespace

void FeedViewController::holdWhileLeft(bool hold) {
    auto& list = leftScreens();
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& s) { return s.get() == this; });
    if (hold && it == list.end()) {
        if (auto self = std::static_pointer_cast<FeedViewController>(weak_from_this().lock()))
            list.push_back(std::move(self));
    } else if (!hold && it != list.end()) {
        // Dropped on a later turn: this may be the screen's last owner.
        platform::dispatchMain([keep = std::move(*it)] {});
        list.erase(it);
    }
}

void FeedViewController::letGoOfLeftScreensLater() {
    platform::dispatchMain([] {
        CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
        const StreamEngine* playing = delegate ? delegate->streamer.get() : nullptr;
        const auto list = leftScreens(); // stopWatchingStream edits it
        for (const auto& screen : list) {
            const auto engine = screen->observedEngine_.lock();
            if (!screen->observedEngineAddress_ || !engine || engine.get() != playing)
                screen->stopWatchingStream();
        }
    });
}

void FeedViewController::showActivity() {
    // The user's medium time style: hours, minutes and seconds.
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    if (!format.contains('s'))
        format.replace("mm", "mm:ss");
    const std::string now = QLocale::system().toString(QTime::currentTime(), format).toStdString();
    clockLabel->setText(now);
    clockLabelReflect->setText(now);
}

void FeedViewController::resolveFeed() {
    FeedResolution::Resolution resolution = FeedResolution::resolveStreamAddress(
        *feed_, downloadSourceField->text(), &platform::URLLoader::sendSynchronousRequest);
    if (resolution.alert)
        showAlert(resolution.alert->title, resolution.alert->message, resolution.alert->button);
    const auto& labels = resolution.labels;
    if (labels.feedInfo)
        feedInfo->setText(*labels.feedInfo);
    if (labels.genre)
        genreLabel->setText(*labels.genre);
    if (labels.listeners)
        listenersLabel->setText(*labels.listeners);
    if (labels.bitrate)
        bitrateLabel->setText(*labels.bitrate);
    downloadSourceField->setText(resolution.address);
}

void FeedViewController::showAlert(const std::string& title, const std::string& message,
                                   const std::string& button) {
    AlertView::create(title, message, {}, button)->show();
}

std::optional<std::string> FeedViewController::currentArtist() const {
    std::lock_guard lock(nowPlayingMutex_);
    return currentArtist_;
}
std::optional<std::string> FeedViewController::currentTitle() const {
    std::lock_guard lock(nowPlayingMutex_);
    return currentTitle_;
}
std::optional<std::string> FeedViewController::currentAlbum() const {
    std::lock_guard lock(nowPlayingMutex_);
    return currentAlbum_;
}
std::optional<std::string> FeedViewController::currentSongURL() const {
    std::lock_guard lock(nowPlayingMutex_);
    return currentSongURL_;
}
void FeedViewController::setCurrentArtist(std::optional<std::string> v) {
    std::lock_guard lock(nowPlayingMutex_);
    currentArtist_ = std::move(v);
}
void FeedViewController::setCurrentTitle(std::optional<std::string> v) {
    std::lock_guard lock(nowPlayingMutex_);
    currentTitle_ = std::move(v);
}
void FeedViewController::setCurrentAlbum(std::optional<std::string> v) {
    std::lock_guard lock(nowPlayingMutex_);
    currentAlbum_ = std::move(v);
}
void FeedViewController::setCurrentSongURL(std::optional<std::string> v) {
    std::lock_guard lock(nowPlayingMutex_);
    currentSongURL_ = std::move(v);
}
