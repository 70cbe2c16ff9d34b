// The player screen's control of the stream engine and the play state it shows.
//
// Everything here runs on the main thread. A status notification that the engine posts on the
// main thread arrives while the engine holds its own lock: playbackStateChanged may ask the
// engine's tests then, and calls destroyStreamer (whose stop waits for the engine's thread)
// only for the idle state, which the engine reaches on its own thread and reports later,
// outside the lock.
#include "player/FeedViewController.h"

#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/media/NowPlayingInfoCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LevelMeterView.h"
#include "platform/ui/TextField.h"
#include "player/NowPlayingLogic.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The text names an address with a scheme ("scheme:..."), and holds nothing that cannot stand
// in an address (blanks, control characters).
bool makesURLWithScheme(const std::string& text) {
    for (unsigned char c : text)
        if (c <= ' ' || c == 127)
            return false;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool sameText(const Feed::Text& a, const Feed::Text& b) {
    return a && b && *a == *b;
}

// Every screen that has observed an engine and may still do so (main thread).
std::vector<std::weak_ptr<FeedViewController>>& watchers() {
    static std::vector<std::weak_ptr<FeedViewController>> list;
    return list;
}

std::string accessibleNameForImage(const std::string& image) {
    if (image == FeedViewController::kStopImage)
        return "Stop";
    if (image == FeedViewController::kLoadingImage)
        return "Loading";
    return "Play";
}

} // namespace

void FeedViewController::setButtonImage(const std::optional<std::string>& imageName) {
    button->removeAllAnimations();
    if (imageName) {
        button->setImage(*imageName);
        button->setAccessibilityLabel(accessibleNameForImage(*imageName));
        if (button->currentImageName() == kLoadingImage) {
            playInfo->setText(kBufferingText);
            spinButton();
        }
    } else {
        button->setImage(kPlayImage);
        button->setAccessibilityLabel(accessibleNameForImage(kPlayImage));
        playInfo->setText(kStartText);
    }
}

void FeedViewController::spinButton() {
    auto weak = weakSelf();
    button->addRotationAnimation(kSpinSeconds, [weak](bool finished) {
        if (auto self = weak.lock())
            self->animationDidStop(finished);
    });
}

void FeedViewController::animationDidStop(bool finished) {
    if (finished && button->currentImageName() == kLoadingImage)
        spinButton();
}

std::optional<std::string> FeedViewController::makeEngineURL() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate)
        return std::nullopt;
    platform::media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo({"", "", ""});

    std::string escaped = platform::percentEscapeUTF8(downloadSourceField->text());
    if (escaped.empty()) {
        destroyStreamer();
        showAlert("Station Not Found",
                  "Refresh the list and try again. This station may have changed URLs or is currently not "
                  "available.",
                  "Dismiss");
        return std::nullopt;
    }
    for (size_t at; (at = escaped.find("%0D")) != std::string::npos;)
        escaped.erase(at, 3);

    if (!delegate->feed)
        delegate->feed = std::make_shared<Feed>();
    return escaped;
}

void FeedViewController::copyFeedToDelegate() {
    Feed& target = *CorvaneAppDelegate::shared()->feed;
    target.setCid(feed_->cid());
    target.setCdescr(feed_->cdescr());
    target.setCgenre(feed_->cgenre());
    target.setCstatus(feed_->cstatus());
    target.setClisteners(feed_->clisteners());
    target.setCbitrate(feed_->cbitrate());
    target.setChost(feed_->chost());
    target.setCmount(feed_->cmount());
    target.setCport(feed_->cport());
    target.setClat(feed_->clat());
    target.setClon(feed_->clon());
}

void FeedViewController::createStreamerNew() {
    const std::optional<std::string> url = makeEngineURL();
    if (!url)
        return;
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    const Feed& playing = *delegate->feed;
    const bool reattach = sameText(feed_->cport(), playing.cport()) &&
                          sameText(feed_->cmount(), playing.cmount()) &&
                          sameText(feed_->chost(), playing.chost()) && delegate->streamer;
    if (reattach) {
        setButtonImage(std::string(kStopImage));
        playInfo->setText(kLiveText);
    } else {
        destroyStreamer();
        copyFeedToDelegate();
        delegate->streamer = StreamEngine::initWithURL(*url);
    }
    createTimers(true);
    startProgressTimer();
    auto engine = delegate->streamer;
    observeEngine(engine);
    if (reattach)
        releaseOtherWatchers(engine.get());
    engine->start();
}

void FeedViewController::createStreamer() {
    const std::optional<std::string> url = makeEngineURL();
    if (!url)
        return;
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    destroyStreamer();
    copyFeedToDelegate();
    delegate->streamer = StreamEngine::initWithURL(*url);
    createTimers(true);
    startProgressTimer();
    observeEngine(delegate->streamer);
}

void FeedViewController::destroyStreamer() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate || !delegate->streamer)
        return;
    std::shared_ptr<StreamEngine> engine = delegate->streamer;
    stopObservingEngine(engine.get());
    if (progressUpdateTimer_)
        progressUpdateTimer_->invalidate();
    progressUpdateTimer_ = nullptr;
    engine->stop();
    platform::logLine("release one");
    delegate->streamer = nullptr;
    publishPlaybackStatus();
    letGoOfLeftScreensLater();
}

void FeedViewController::startProgressTimer() {
    if (progressUpdateTimer_)
        progressUpdateTimer_->invalidate();
    progressUpdateTimer_ = nullptr;
    if (!shown_) {
        showProgress(); // drawn when the screen shows again, which restarts the timer
        return;
    }
    // Strong: a screen the user has left keeps watching the stream it plays.
    auto self = std::static_pointer_cast<FeedViewController>(weak_from_this().lock());
    progressUpdateTimer_ = platform::Timer::scheduledTimer(1.0, true, [self] {
        if (self)
            self->updateProgress();
    });
    // At once, not a second later: a new stream starts at "0:00" instead of showing the time
    // the previous one had reached, and a re-attached one shows its own time.
    showProgress();
}

void FeedViewController::observeEngine(const std::shared_ptr<StreamEngine>& engine) {
    if (!engine)
        return;
    // One observation per screen: the engine it started or re-attached to last.
    stopObservingEngine(nullptr);
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    center.addObserver(this, SEStatusChangedNotification, engine.get(),
                       [weak](const platform::Notification& n) {
                           if (auto self = weak.lock())
                               self->playbackStateChanged(&n);
                       });
    // Posted on the engine's thread with its lock held: copy the text, handle it on the main
    // thread, and never wait for the main thread here. At most one block waits for the main
    // thread; a newer one takes its place, so a station that floods blocks grows neither the main
    // queue nor the work the window does.
    struct Pending {
        std::mutex mutex;
        std::optional<std::string> latest; // guarded by mutex; set while a delivery is queued
    };
    auto pending = std::make_shared<Pending>();
    center.addObserver(this, SEUpdateMetadataNotification, engine.get(),
                       [weak, pending](const platform::Notification& n) {
                           {
                               std::lock_guard<std::mutex> guard(pending->mutex);
                               const bool queued = pending->latest.has_value();
                               pending->latest = n.value("metadata");
                               if (queued)
                                   return;
                           }
                           platform::dispatchMain([weak, pending] {
                               std::optional<std::string> metadata;
                               {
                                   std::lock_guard<std::mutex> guard(pending->mutex);
                                   metadata.swap(pending->latest);
                               }
                               if (auto self = weak.lock(); self && metadata)
                                   self->metadataChanged(*metadata);
                           });
                       });
    observedEngine_ = engine;
    observedEngineAddress_ = engine.get();
    // A left screen that starts a stream (a remote control's play, a restart) watches it too.
    if (!shown_)
        holdWhileLeft(true);
    auto& list = watchers();
    const bool known = std::any_of(list.begin(), list.end(), [this](const std::weak_ptr<FeedViewController>& w) {
        return w.lock().get() == this;
    });
    if (!known)
        list.push_back(weakSelf());
}

void FeedViewController::releaseOtherWatchers(const StreamEngine* engine) {
    auto& list = watchers();
    // Strong references for the loop: a screen that lets go may be released, which must not
    // happen while its own code runs.
    std::vector<std::shared_ptr<FeedViewController>> others;
    for (const auto& weak : list)
        if (auto other = weak.lock(); other && other.get() != this && other->observedEngineAddress_ == engine)
            others.push_back(std::move(other));
    for (const auto& other : others)
        other->stopWatchingStream();
    std::erase_if(list, [](const std::weak_ptr<FeedViewController>& w) { return w.expired(); });
}

void FeedViewController::stopWatchingStream() {
    stopObservingEngine(observedEngineAddress_);
    createTimers(false);
    if (progressUpdateTimer_)
        progressUpdateTimer_->invalidate();
    progressUpdateTimer_ = nullptr; // held this screen: a left screen is released with it
    holdWhileLeft(false);           // or with this
}

void FeedViewController::stopObservingEngine(const StreamEngine* engine) {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, SEStatusChangedNotification, engine);
    center.removeObserver(this, SEUpdateMetadataNotification, engine);
    if (!engine || engine == observedEngineAddress_) {
        observedEngine_.reset();
        observedEngineAddress_ = nullptr;
    }
}

void FeedViewController::setMeters(double level) {
    leftMeter->setAlpha(level);
    rightMeter->setAlpha(level);
}

void FeedViewController::buttonPressed() {
    const std::string image = button->currentImageName();
    if (image == kPlayImage) {
        platform::logLine("Starting Feed");
        const std::string address = downloadSourceField->text();
        if (!address.empty() && address != "http://" && makesURLWithScheme(address)) {
            setButtonImage(std::string(kLoadingImage));
            playInfo->setText(kBufferingText);
            createStreamer();
            CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
            if (auto engine = delegate ? delegate->streamer : nullptr)
                engine->start();
        } else {
            showAlert("Feed Server Full", "Please go back and try again later or try another feed.",
                      "Dismiss");
            setButtonImage(std::string(kPlayImage));
            playInfo->setText(kStartText);
        }
    } else if (image == kStopImage) {
        platform::logLine("Stopping Feed");
        destroyStreamer();
        setMeters(0); // the ready state: no engine measures levels any more
        setButtonImage(std::string(kPlayImage));
        playInfo->setText(kStartText);
    }
    // kLoadingImage: a start in progress cannot be cancelled from the button.
}

void FeedViewController::playbackStateChanged(const platform::Notification*) {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate)
        return;
    const bool visible = delegate->uiIsVisible;
    publishPlaybackStatus();
    if (std::shared_ptr<StreamEngine> engine = delegate->streamer) {
        if (engine->isWaiting()) {
            if (visible) {
                engine->setMeteringEnabled(false);
                setMeters(0);
                setButtonImage(std::string(kLoadingImage));
                playInfo->setText(kBufferingText);
            }
        } else if (engine->isPlaying()) {
            if (visible) {
                engine->setMeteringEnabled(true);
                setButtonImage(std::string(kStopImage));
                playInfo->setText(kLiveText);
            }
        } else if (engine->isPaused() || engine->isIdle()) {
            if (visible) {
                engine->setMeteringEnabled(false);
                setMeters(0);
                setButtonImage(std::string(kPlayImage));
                playInfo->setText(kStartText);
            }
            if (engine->isIdle()) {
                const std::string failure = engine->failureText();
                destroyStreamer();
                // A stream that failed (a refused connection, no audio, a broken answer) is
                // said, not only logged: the screen would otherwise just go back to START.
                if (visible && !failure.empty())
                    showStreamFailure(failure);
            }
        }
    }

    // The stream died while the label still says it plays: it went idle while the application
    // was not in front. Start it again, once: the label reads "Buffering" until the new stream
    // shows "Streaming LIVE" in front.
    if (!delegate->streamer && playInfo->text() == kLiveText) {
        platform::logLine("Attempting restart");
        setMeters(0);
        setButtonImage(std::string(kPlayImage));
        playInfo->setText(kStartText);
        buttonPressed();
    }
}

void FeedViewController::showStreamFailure(const std::string& failure) {
    // Every screen that watched the stream hears of its end: one alert says it.
    for (const auto& shown : platform::ui::AlertView::visibleAlerts())
        if (shown->title() == kStreamFailureTitle && shown->message() == failure)
            return;
    platform::ui::AlertView::create(kStreamFailureTitle, failure, {}, "OK")->show();
}

void FeedViewController::updateProgress() {
    // An engine object that is gone ends this screen's observation of it (another screen
    // dropped it), and with it this timer.
    if (observedEngineAddress_ && observedEngine_.expired()) {
        stopObservingEngine(observedEngineAddress_);
        if (progressUpdateTimer_)
            progressUpdateTimer_->invalidate();
        progressUpdateTimer_ = nullptr; // may release this screen: touch nothing after it
        return;
    }
    showProgress();
}

void FeedViewController::showProgress() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    std::shared_ptr<StreamEngine> engine = delegate ? delegate->streamer : nullptr;
    const bool audioArrived = engine && engine->bitRate() != 0;
    positionLabel->setText(player::elapsedTimeText(audioArrived, audioArrived ? engine->progress() : 0));
}

void FeedViewController::updateLevelMeters() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    std::shared_ptr<StreamEngine> engine = delegate ? delegate->streamer : nullptr;
    if (!engine || !engine->isMeteringEnabled() || !delegate->uiIsVisible)
        return;
    leftMeter->setAlpha(engine->averagePowerForChannel(0));
    rightMeter->setAlpha(engine->averagePowerForChannel(engine->numberOfChannels() > 1 ? 1 : 0));
}

void FeedViewController::remoteControlReceivedWithEvent(platform::media::RemoteControlEvent event) {
    using platform::media::RemoteControlEvent;
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate)
        return;
    auto startNew = [this, delegate] {
        createStreamer();
        if (auto engine = delegate->streamer)
            engine->start();
    };
    switch (event) {
    case RemoteControlEvent::play:
        startNew();
        break;
    case RemoteControlEvent::pause:
        if (auto engine = delegate->streamer)
            engine->pause();
        break;
    case RemoteControlEvent::stop:
        if (auto engine = delegate->streamer)
            engine->stop();
        break;
    case RemoteControlEvent::togglePlayPause:
        if (delegate->streamer && delegate->streamer->isPlaying())
            delegate->streamer->stop();
        else
            startNew();
        break;
    }
}
