// The player screen's now-playing information: the stations' stream titles, the song panel, the
// desktop's now-playing display (MPRIS2), the album-art lookup and the store button.
//
// Everything here runs on the main thread; the one exception is the artwork download, which
// blocks and therefore runs on a background queue and hands its bytes back through the main
// queue. The metadata blocks arrive on the engine's thread and are copied there (see
// observeEngine), so metadataChanged always works on its own text.
#include "player/FeedViewController.h"

#include "core/CorvaneAppDelegate.h"
#include "player/PlayerActionsLogic.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/URLResponse.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/NowPlayingInfoCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageDecoding.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/ViewAnimation.h"
#include "player/NowPlayingLogic.h"
#include "player/SongLookupLogic.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QUrl>

using platform::media::NowPlayingInfoCenter;
using platform::media::PlaybackStatus;
using namespace platform::ui;

namespace {

constexpr char kShowInfoKey[] = "showInfo";
constexpr double kPanelSeconds = 0.4;
constexpr double kFlashOutSeconds = 1.0;
constexpr double kFlashShownSeconds = 10.0;

bool isPad() {
    return userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

// What the desktop's media panel should say for the engine in its current state. An engine that
// is starting or buffering is on its way to play, which is what the user asked for; one that is
// stopping has stopped as far as the user is concerned.
PlaybackStatus statusOfEngine(const StreamEngine* engine) {
    if (!engine || engine->isIdle() || engine->isFinishing())
        return PlaybackStatus::stopped;
    if (engine->isPaused())
        return PlaybackStatus::paused;
    return PlaybackStatus::playing;
}

bool isSuccess(const platform::URLResponse& response) {
    return response.statusCode >= 200 && response.statusCode < 300;
}

// The fetched artwork the desktop shows now; main thread.
struct ArtworkFile {
    std::string path;
    unsigned number = 0;
};
ArtworkFile& artworkFile() {
    static ArtworkFile file;
    return file;
}

// Writes the artwork (PNG bytes) for the desktop's now-playing display and answers its path
// (empty when it cannot be written). Each artwork gets a new name, so that media panels that
// cache by address show the new picture; the previous file goes, and so do files left by an
// earlier run.
std::string writeArtworkFile(const std::string& png) {
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/corvane");
    if (png.empty() || !QDir().mkpath(dir)) {
        platform::log("album art: cannot create %s", qPrintable(dir));
        return {};
    }
    ArtworkFile& current = artworkFile();
    if (current.number == 0) {
        for (const QString& old : QDir(dir).entryList({QStringLiteral("artwork-*.png")}, QDir::Files))
            QFile::remove(dir + QLatin1Char('/') + old);
    }
    const QString path = dir + QStringLiteral("/artwork-%1.png").arg(++current.number);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(png.data(), qint64(png.size())) != qint64(png.size())) {
        platform::log("album art: cannot write %s", qPrintable(path));
        return {};
    }
    if (!current.path.empty())
        QFile::remove(QString::fromStdString(current.path));
    current.path = path.toStdString();
    return current.path;
}

// The artwork is decoded to at most the size the store is asked for (what the desktop's panel
// shows; the player's own view shows it smaller). A picture that declares more than
// 2048 x 2048 pixels is refused without being decoded: a small file can declare 130 MB of them.
constexpr int kArtworkPixels = 400;
constexpr qint64 kMaximumArtworkPixels = qint64(2048) * 2048;

// Longest piece of a metadata block written to the log: a title is far shorter, a block of 4 KB
// of garbage is not worth keeping.
constexpr size_t kLoggedMetadataBytes = 200;

// The text cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "...";
}

} // namespace

// ---- metadata -----------------------------------------------------------------------------

void FeedViewController::metadataChanged(const std::string& metadata) {
    // Stations repeat their title in every block: it is logged once, and cut short.
    if (metadata != lastLoggedMetadata_) {
        lastLoggedMetadata_ = metadata;
        platform::logLine("Raw meta data = " + cutUtf8(metadata, kLoggedMetadataBytes));
    }
    const std::optional<std::string> songBefore = currentTitle();
    const std::optional<std::string> artistBefore = currentArtist();
    const std::optional<std::string> albumBefore = currentAlbum();
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    player::MetadataContext context;
    context.uiIsVisible = delegate ? delegate->uiIsVisible.load() : true;
    context.showInfo = platform::UserDefaults::standard().boolForKey(kShowInfoKey);
    context.feedTitleHidden = feedTitle->alpha() == 0;
    context.titleLabelText = metadataTitle->text();

    const player::MetadataOutcome outcome =
        player::nowPlayingForMetadata(metadata, {currentArtist(), currentTitle(), currentAlbum()}, context);

    if (outcome.reveal)
        revealTitleLabels();

    if (outcome.updateLabels) {
        metadataArtist->setText(outcome.artistLabelText);
        metadataTitle->setText(outcome.titleLabelText);
        metadataTitleLabel->setText(outcome.titleLabelText);
        metadataArtist->setHidden(!outcome.artistShown);
        buybutton->setHidden(!outcome.artistShown);
        Rect frame = metadataTitle->frame();
        if (isPad())
            frame.height = outcome.artistShown ? 60 : 80;
        else
            frame.y = outcome.artistShown ? 3 : 11;
        metadataTitle->setFrame(frame);
    }

    auto& nowPlaying = NowPlayingInfoCenter::defaultCenter();
    if (!outcome.namesSong) {
        nowPlaying.setNowPlayingInfo(
            {outcome.nowPlaying.title, outcome.nowPlaying.artist, defaultArtworkPath()});
        albumArtView->setImage(player::kNoSongAlbumArtImage);
        return;
    }

    setCurrentArtist(outcome.song.artist);
    setCurrentTitle(outcome.song.title);
    setCurrentAlbum(outcome.song.album);
    nowPlaying.setNowPlayingInfo({outcome.nowPlaying.title, outcome.nowPlaying.artist, defaultArtworkPath()});
    // A block that repeats the song starts no new lookup: the one made for it stands.
    const bool songChanged = outcome.song.title != songBefore || outcome.song.artist != artistBefore ||
                             outcome.song.album != albumBefore;
    if (outcome.startLookup && songChanged)
        scheduleAlbumArt();
    if (outcome.notificationBody) {
        if (Application* app = Application::shared()) {
            app->cancelAllLocalNotifications();
            app->presentLocalNotificationNow({*outcome.notificationBody, platform::localizedString("Open")});
        }
    }
    if (outcome.flashSongInfo)
        fadeInAndOut();
}

void FeedViewController::revealTitleLabels() {
    // A screen that is not shown takes the end state at once: nobody would see it move.
    if (!shown_) {
        if (isPad()) {
            Rect frame = backgroundInfo->frame();
            backgroundInfo->setFrame({0, 0, frame.width, 110});
        }
        feedTitle->setAlpha(1);
        metadataArtist->setAlpha(1);
        return;
    }
    auto shown = [weak = weakSelf()](bool) {
        auto self = weak.lock();
        if (!self)
            return;
        self->feedTitle->setAlpha(1);
        self->metadataArtist->setAlpha(1);
    };
    if (isPad()) {
        // The information area grows first; the labels appear once it has room for them.
        Rect frame = backgroundInfo->frame();
        animateWithDuration(kPanelSeconds, 0, {{backgroundInfo, std::nullopt, Rect{0, 0, frame.width, 110}}},
                            shown);
    } else {
        animateWithDuration(kPanelSeconds, 0,
                            {{feedTitle, 1.0, std::nullopt}, {metadataArtist, 1.0, std::nullopt}});
    }
}

void FeedViewController::fadeInAndOut() {
    // The flash says that a new song began to someone watching; a screen not shown has nobody.
    if (!shown_)
        return;
    auto weak = weakSelf();
    animateWithDuration(kPanelSeconds, 0, {{songInfo, 1.0, std::nullopt}}, [weak](bool finished) {
        // Cut short only by a later animation of the panel: a newer flash, which takes its own
        // panel out later, or the user's show/hide switch, which a fade-out must not undo.
        auto self = weak.lock();
        if (!self || !finished)
            return;
        animateWithDuration(kFlashOutSeconds, kFlashShownSeconds, {{self->songInfo, 0.0, std::nullopt}});
    });
}

void FeedViewController::toggleInfo() {
    auto& defaults = platform::UserDefaults::standard();
    const bool shown = defaults.boolForKey(kShowInfoKey);
    buttonInfo->setTitle(shown ? "Show Info" : "Hide Info");
    openMenuButton->setImage(shown ? "openMenu.png" : "openMenuRight.png");
    defaults.setBool(kShowInfoKey, !shown);
    animateWithDuration(kPanelSeconds, 0, {{songInfo, shown ? 0.0 : 1.0, std::nullopt}});
}

// ---- the desktop's now-playing display ------------------------------------------------------

std::string FeedViewController::defaultArtworkPath() const {
    const std::string path = platform::resourcePath(player::kDefaultNowPlayingArtwork);
    return platform::fileExists(path) ? path : std::string();
}

void FeedViewController::publishPlaybackStatus() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    NowPlayingInfoCenter::defaultCenter().setPlaybackStatus(
        statusOfEngine(delegate ? delegate->streamer.get() : nullptr));
}

// ---- album-art lookup -----------------------------------------------------------------------

void FeedViewController::scheduleAlbumArt() {
    // Some stations change their title in every metadata block (several a second); a lookup per
    // title would only be cancelled by the next one. The lookup starts once a song has stood for
    // a moment, for the song current then.
    if (albumLookupDelay_)
        albumLookupDelay_->invalidate();
    albumLookupDelay_ = platform::Timer::scheduledTimer(kAlbumLookupDelaySeconds, false, [weak = weakSelf()] {
        auto self = weak.lock();
        if (!self)
            return;
        self->albumLookupDelay_.reset();
        self->getAlbumArt();
    });
}

void FeedViewController::getAlbumArt() {
    const std::string address =
        player::musicSearchAddress(player::musicSearchHost(), currentArtist().value_or(std::string()));
    platform::logLine("Getting Album Art... " + address);
    // One lookup per screen: the one for the previous song is of no use any more.
    if (theConnectionAlbum) {
        theConnectionAlbum->cancel();
        albumLookups_.erase(theConnectionAlbum.get());
        theConnectionAlbum = nullptr;
    }
    auto connection = platform::URLConnection::start(
        platform::URLRequest(address, player::kMusicSearchTimeoutSeconds), this);
    if (!connection)
        return;
    theConnectionAlbum = connection;
    albumLookups_[connection.get()] = AlbumLookup{connection, std::string()};
    platform::log("connection: %p %s", static_cast<const void*>(connection.get()), address.c_str());
}

void FeedViewController::willSendRequest(platform::URLConnection&, const std::string&,
                                         const platform::URLResponse&) {
    // Redirects are followed for both connections.
}

void FeedViewController::didReceiveResponse(platform::URLConnection& connection,
                                            const platform::URLResponse&) {
    if (&connection == theConnection.get()) {
        receivedData.clear();
    } else if (auto it = albumLookups_.find(&connection); it != albumLookups_.end()) {
        it->second.receivedDataAlbum.clear();
    }
    platform::logLine("Response received");
}

void FeedViewController::didReceiveData(platform::URLConnection& connection, const std::string& data) {
    if (&connection == theConnection.get()) {
        const size_t limit = player::recordingLimitBytes();
        if (receivedData.size() + data.size() >= limit) {
            const size_t room = limit - std::min(limit, receivedData.size());
            receivedData.insert(receivedData.end(), data.begin(), data.begin() + std::ptrdiff_t(room));
            recordingLimitReached(); // may release the connection: do not touch it after this
            return;
        }
        receivedData.insert(receivedData.end(), data.begin(), data.end());
    } else if (auto it = albumLookups_.find(&connection); it != albumLookups_.end()) {
        it->second.receivedDataAlbum += data;
    }
    platform::log("Data received %zu", data.size());
}

void FeedViewController::didFailWithError(platform::URLConnection& connection, const std::string& error) {
    platform::logLine("didFailWithError " + error);
    if (&connection == theConnection.get()) {
        // The recording is stored with what arrived (may release the connection).
        cancelAndSave();
        return;
    }
    // A failed lookup changes nothing: the song link and the artwork stay as they were.
    if (theConnectionAlbum.get() == &connection)
        theConnectionAlbum = nullptr;
    albumLookups_.erase(&connection); // may release the connection: do not touch it after this
}

void FeedViewController::connectionDidFinishLoading(platform::URLConnection& connection) {
    platform::logLine("connectionDidFinishLoading");
    if (&connection == theConnection.get()) {
        cancelAndSave(); // may release the connection: do not touch it after this
        return;
    }
    auto it = albumLookups_.find(&connection);
    if (it == albumLookups_.end())
        return;
    const std::string reply = std::move(it->second.receivedDataAlbum);
    if (theConnectionAlbum.get() == &connection)
        theConnectionAlbum = nullptr;
    albumLookups_.erase(it); // may release the connection: do not touch it after this
    handleAlbumReply(reply);
}

void FeedViewController::handleAlbumReply(const std::string& reply) {
    // Matched against the song current now, which may be newer than the one the lookup was for.
    const auto title = currentTitle();
    platform::logLine("Clean title: " + player::cleanerName(title).value_or(std::string()));
    const player::SongChoice choice = player::chooseSong(reply, title, currentAlbum());
    setCurrentSongURL(choice.songURL);
    if (!choice.matched || !choice.artworkURL)
        return;

    const std::vector<std::string> addresses = player::artworkAddresses(*choice.artworkURL);
    // One artwork download per screen: the previous song's is of no use any more.
    if (artworkDownload_)
        artworkDownload_->cancel();
    artworkDownload_ = std::make_shared<platform::LoadCancellation>();
    auto weak = weakSelf();
    // Fetched, decoded and made into the desktop's file off the main thread: the window keeps
    // answering whatever the store sends.
    platform::dispatchBackground([weak, addresses, cancellation = artworkDownload_] {
        for (const std::string& address : addresses) {
            if (cancellation->isCancelled())
                return;
            platform::URLResponse response;
            platform::URLRequest request(address);
            request.maximumBodyLength = platform::URLRequest::imageBodyLimit;
            request.cancellation = cancellation;
            const auto bytes = platform::URLLoader::sendSynchronousRequest(request, &response);
            // An error page is no artwork: try the next address.
            if (!bytes || bytes->empty() || !isSuccess(response))
                continue;
            std::string error;
            QImage image = decodeImage(
                *bytes, {QSize(kArtworkPixels, kArtworkPixels), kMaximumArtworkPixels, true}, &error);
            if (image.isNull()) {
                // Like an error page: the next address may have a picture that can be used.
                platform::logLine("album art: the artwork is not used (" + error + ")");
                continue;
            }
            std::string png = encodePNG(image);
            platform::dispatchMain([weak, image = std::move(image), png = std::move(png), cancellation] {
                auto self = weak.lock();
                if (self && !cancellation->isCancelled())
                    self->applyAlbumArtwork(image, png);
            });
            return;
        }
    });
}

void FeedViewController::applyAlbumArtwork(const QImage& image, const std::string& png) {
    const std::string written = writeArtworkFile(png);
    NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(
        {currentTitle().value_or(std::string()), currentArtist().value_or(std::string()),
         written.empty() ? defaultArtworkPath() : written});
    albumArtView->setDecodedImage(image);
    albumArtView->setHidden(false);
}

std::string FeedViewController::artworkFilePath() {
    return artworkFile().path;
}

void FeedViewController::buySong() {
    const auto link = player::storeLink(currentSongURL(), currentArtist(), player::musicLinkHost());
    if (!link)
        return;
    // The song link comes from the music search's answer: like every address from outside, only
    // a web page is handed to the desktop (the application checks, and tells the user otherwise).
    if (Application* app = Application::shared())
        app->openURL(*link);
}
