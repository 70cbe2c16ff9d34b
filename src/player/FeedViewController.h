#pragma once
// The player screen: plays one Feed, shows its state, and holds every view the player's
// features use (now playing, recording, favourites, panels, skins).
//
// Creation: make it with std::make_shared, hand it a Feed with setFeed(), push it on the
// navigation stack. The interface function (FeedViewControllerInterface.cpp) builds the views
// for the phone or the pad idiom; the outlets below are set there.
//
// The screen controls the application's one engine, CorvaneAppDelegate::shared()->streamer:
// it starts it for its stream address or re-attaches to it when its feed is the one playing
// (createStreamerNew), and shows the play state through its button's image and playInfo:
//   ready    "playButton.png"           "START"           meters at 0
//   loading  "loading.png" (turning)    "Buffering"       meters at 0
//   live     "stop.png"                 "Streaming LIVE"  meters follow the levels
//
// Ownership and lifetime:
//   - The clock, level-meter and progress timers run only while the screen is shown: a screen
//     that is not shown draws nothing, so it wakes nothing up. They start again, showing the
//     current state at once, when it appears. The clock and level-meter timers hold the screen
//     weakly; the progress timer holds it strongly while it is shown. A screen the user has
//     left while it watches a stream is held by the list of left screens instead, so it keeps
//     watching the stream it started (and can restart it) until its destroyStreamer runs, or
//     until the application's engine is no longer the one it watches.
//   - The screen observes, by object, the one engine it started or re-attached to, from then
//     until its destroyStreamer, or until another screen re-attaches to that engine: then the
//     newer screen watches the stream (and restarts it when needed) and the older one lets go
//     and, once left, is released, so that left players do not pile up, each looking up every
//     song. Observer identity is the screen's address.
//   - Releasing the screen ends every observation and timer.
//
// Threads: everything here runs on the main thread. The engine's metadata notification arrives
// on the engine's thread; the screen copies its text there and handles it on the main thread.
#include "core/StoreStatement.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLConnectionDelegate.h"
#include "platform/media/RemoteControlEvent.h"
#include "platform/ui/MapView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/dialogs/ActionSheet.h"
#include "platform/ui/dialogs/ActivitySheet.h"
#include "platform/ui/dialogs/ImagePicker.h"
#include "platform/ui/dialogs/MailComposer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QImage;
class Bookmark;
class Feed;
class StreamEngine;

namespace platform {
class URLConnection;
class LoadCancellation;
namespace audio {
class SoundFilePlayer;
}
namespace ui {
class Button;
class ImageView;
class Label;
class LevelMeterView;
class MapView;
class MarqueeLabel;
class MirrorLabel;
class TextField;
class View;
class WebView;
class BarButtonItem;
class TableView;
class Toolbar;
class SegmentedControl;
class TextView;
enum class WebViewNavigationType;
} // namespace ui
} // namespace platform

class FeedViewController : public platform::ui::ViewController,
                           public platform::URLConnectionDelegate,
                           public platform::ui::MapViewDelegate,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public platform::ui::ActionSheetDelegate,
                           public platform::ui::ActivityItemSource,
                           public platform::ui::ImagePickerDelegate,
                           public platform::ui::MailComposeDelegate {
public:
    // Images and texts of the play state.
    static constexpr const char* kPlayImage = "playButton.png";
    static constexpr const char* kLoadingImage = "loading.png";
    static constexpr const char* kStopImage = "stop.png";
    static constexpr const char* kStartText = "START";
    // The alert that says why a stream in front stopped (its message: the engine's failure).
    static constexpr const char* kStreamFailureTitle = "Stream Error";
    static constexpr const char* kBufferingText = "Buffering";
    static constexpr const char* kLiveText = "Streaming LIVE";
    // One turn of the play button while it shows kLoadingImage.
    static constexpr double kSpinSeconds = 2.0;

    FeedViewController();
    ~FeedViewController() override;

    void setFeed(std::shared_ptr<Feed> feed) { feed_ = std::move(feed); }
    const std::shared_ptr<Feed>& feed() const { return feed_; }

    // ---- Life cycle (FeedViewControllerLifecycle.cpp) ----
    void loadView() override; // the interface function (FeedViewControllerInterface.cpp)
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    bool canBecomeFirstResponder() const { return true; }
    // Makes this screen the receiver of remote-control events (MPRIS2, media keys).
    bool becomeFirstResponder();
    bool isFirstResponder() const;
    bool textFieldShouldReturn(platform::ui::TextField& textField);

    void hideAdmob();
    void createTimersYes() { createTimers(true); }
    void createTimersNo() { createTimers(false); }
    // true: (re)starts the 0.1 s level-meter timer when a stream exists; false: stops it.
    void createTimers(bool create);
    // Applies labels and play state again (after the application returns to the front).
    void forceUIUpdate();
    // The program ends (kApplicationWillTerminateNotification), after applicationWillTerminate()
    // has saved what must not be lost: the screen lets go of the stream and of the timers that
    // hold it, and stops the siren, so that it is released with the window, before the web
    // engine goes.
    void letGoAtTermination();
    // The clock: one 1.0 s timer per screen writing the time into both clock labels.
    void runTimer();
    void showActivity();
    // ---- Panels and tools (FeedViewControllerTools.cpp) ----
    // Shows the panel the control has selected (0 player, 1 favourites, 2 chat, 3 map, 4 tools);
    // other indexes change nothing.
    void segmentValueChanged(platform::ui::SegmentedControl& control);
    void toggleTime();       // shows or hides the clock and its reflection
    void showTime();         // the recordings list in place of the tools page, or back
    void showTimer();        // opens the timer page, or closes it (back to the page before)
    void playUSPoliceSiren(); // starts the looping siren, or stops it
    // The tools page's back button: one page back.
    void toolsBack();

    // ---- The map's pins (FeedViewControllerMap.cpp) ----
    std::shared_ptr<platform::ui::PinAnnotationView> viewForAnnotation(platform::ui::MapView& mapView,
                                                                       platform::ui::MapAnnotation& annotation) override;

    // ---- Tool-page commands (FeedViewControllerToolPage.cpp) ----
    // Asked by the tools web view before each load: runs the page's commands ("sleep", "alarm",
    // "hidead" sent by page scripts; "safari", "rr", "link" and web links tapped by the user).
    // Answers whether the load goes on.
    bool shouldStartLoadWithRequest(platform::ui::WebView& webView, const std::string& url,
                                    platform::ui::WebViewNavigationType navigationType);

    // The action of the navigation bar's Add button: the station sheet (FeedViewControllerSharing.cpp).
    void showActionSheet();

    // ---- Feed resolution (FeedViewControllerLifecycle.cpp) ----
    // Completes the feed from the directory, fills the feed labels and sets the stream address.
    // Loads synchronously (each load bounded by the platform's default time-out).
    void resolveFeed();

    // ---- Stream control (FeedViewControllerStream.cpp) ----
    // Shows an image on the play button; none means the ready state.
    void setButtonImage(const std::optional<std::string>& imageName);
    void spinButton();
    void animationDidStop(bool finished);
    void buttonPressed();
    void createStreamerNew();
    void createStreamer();
    void destroyStreamer();
    // Applies the state of the delegate's current engine (the notification is not read).
    void playbackStateChanged(const platform::Notification* notification);
    void showStreamFailure(const std::string& failure);
    void updateProgress();
    void updateLevelMeters();
    void remoteControlReceivedWithEvent(platform::media::RemoteControlEvent event);

    // ---- Now playing (FeedViewControllerNowPlaying.cpp) ----
    // A metadata block of the observed engine, a copy of its text, handled on the main thread in
    // arrival order: song labels, the desktop's now-playing display, the album-art lookup, and a
    // notification (background, "showInfo" on) or a flash of the song panel ("showInfo" off).
    // Blocks that arrive while one is waiting for the main thread replace it: the window handles
    // the latest only, however fast a station sends them.
    void metadataChanged(const std::string& metadata);
    // Shows the song panel in 0.4 s, and fades it out in 1.0 s ten seconds later.
    void fadeInAndOut();
    // Flips "showInfo" and shows or hides the song panel.
    void toggleInfo();
    // Starts a lookup of currentArtist's songs, cancelling one still under way (one at a time per
    // screen); the reply is matched against the song current when it arrives. Started only when
    // the song changes, not for every block that repeats it, and only once the new song has stood
    // for kAlbumLookupDelaySeconds (metadataChanged waits that long).
    void getAlbumArt();
    // Opens the song's store page, or the artist's store link when no song matched; nothing
    // without an artist.
    void buySong();
    // The desktop's now-playing status from the delegate's current engine (Stopped without one).
    void publishPlaybackStatus();
    // Lookups still under way (tests).
    size_t albumLookupsInFlight() const { return albumLookups_.size(); }
    // Whether a new song waits for its lookup to start (tests).
    bool albumLookupWaiting() const { return albumLookupDelay_ && albumLookupDelay_->isValid(); }
    // How long a new song must stand before its lookup starts.
    static constexpr double kAlbumLookupDelaySeconds = 1.0;
    // The file the desktop's now-playing display shows as the current fetched artwork (empty
    // while none has been fetched). One for the whole program, as the display is; main thread.
    static std::string artworkFilePath();

    // Connection callbacks of the lookups and the recording download; main thread. A callback's
    // connection is the recording when it is theConnection, otherwise a lookup.
    void willSendRequest(platform::URLConnection& connection, const std::string& newURL,
                         const platform::URLResponse& redirectResponse) override;
    void didReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override;
    void didReceiveData(platform::URLConnection& connection, const std::string& data) override;
    void didFailWithError(platform::URLConnection& connection, const std::string& error) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;

    // ---- Recording (FeedViewControllerRecording.cpp) ----
    // The screen records while a download and its buffer exist and recSaveButton reads "Save".
    // A recording whose save failed stays too, stopped and kept whole, with the same look: Save
    // stores it once the cause is gone, REC discards it.
    bool isRecording() const;
    // REC: starts a recording of the stream address (a plain GET, 45 s time-out), or discards the
    // running (or kept) one.
    void startConnection();
    // Save (or, idle, the "How to Record" alert); also called when the download ends or fails.
    void cancelAndSave();
    // Save, then mail the recording (idle: the "Nothing to Email" alert).
    void cancelAndEmail();
    // Hands the bytes to the user's mail program as "Corvane.mp3"; nothing without one.
    void displayComposerSheet(const std::shared_ptr<const std::vector<uint8_t>>& bytes);
    void mailComposeControllerDidFinish(platform::ui::MailComposer& composer,
                                        platform::ui::MailComposeResult result,
                                        const std::string& error) override;
    // The rename bar: renames the recording that was tapped (wherever its row is now), or closes.
    void setRecordingName();
    void cancelRecordingName();
    // Opens or closes the rename bar. The bar takes the top of the recordings list's place, and
    // the list moves down under it, so that no row (the focused one least of all) lies beneath.
    void showRenameBar(bool shown);
    void viewDidDisappear(bool animated) override;

    // ---- Favourites and recordings panels (FeedViewControllerPanels.cpp) ----
    int numberOfSectionsInTableView(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
        platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    bool canMoveRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void commitEditingStyle(platform::ui::TableView& tableView, platform::ui::TableViewCellEditingStyle style,
                            const platform::ui::IndexPath& indexPath) override;
    // The recording last tapped in the recordings list, while it is still stored.
    std::shared_ptr<Bookmark> tappedRecording() const;

    // ---- Sheets, favourites and sharing (FeedViewControllerSharing.cpp) ----
    void showActionSheet2();
    void showShareActionSheet();
    void clickedButtonAtIndex(platform::ui::ActionSheet& actionSheet, int buttonIndex) override;
    void addFave();
    void shareStationInfo();
    platform::ui::ActivityItem activityViewControllerPlaceholderItem(platform::ui::ActivitySheet& sheet) override;
    platform::ui::ActivityItem itemForActivityType(platform::ui::ActivitySheet& sheet,
                                                   platform::ui::ActivityType type) override;
    void playRecording();
    void showInstructions();
    void openStationLink();
    void upgradeApp();
    void openChat();
    void showQuillfen();

    // ---- Skins (FeedViewControllerSkins.cpp) ----
    void grabImage();
    void deleteImage();
    void didFinishPickingImage(platform::ui::ImagePicker& picker, const QImage& image) override;
    static QImage imageWithImage(const QImage& image, double width, double height);

    // Timers (read by tests).
    const std::shared_ptr<platform::Timer>& levelMeterUpdateTimer() const { return levelMeterUpdateTimer_; }
    const std::shared_ptr<platform::Timer>& progressUpdateTimer() const { return progressUpdateTimer_; }
    const std::shared_ptr<platform::Timer>& myTicker() const { return myTicker_; }
    // The engine this screen observes now (none when it observes none).
    std::shared_ptr<StreamEngine> observedEngine() const { return observedEngine_.lock(); }

    // Now-playing texts: any thread (own lock).
    std::optional<std::string> currentArtist() const;
    std::optional<std::string> currentTitle() const;
    std::optional<std::string> currentAlbum() const;
    std::optional<std::string> currentSongURL() const;
    void setCurrentArtist(std::optional<std::string> v);
    void setCurrentTitle(std::optional<std::string> v);
    void setCurrentAlbum(std::optional<std::string> v);
    void setCurrentSongURL(std::optional<std::string> v);

    // ---- Outlets, set by the interface function ----
    // Stream and status.
    std::shared_ptr<platform::ui::TextField> downloadSourceField; // the stream address
    std::shared_ptr<platform::ui::Button> button;                 // play button; its image is the state
    std::shared_ptr<platform::ui::Label> playInfo;
    std::shared_ptr<platform::ui::Label> positionLabel;
    std::shared_ptr<platform::ui::LevelMeterView> leftMeter;
    std::shared_ptr<platform::ui::LevelMeterView> rightMeter;
    // Feed information, clock and background.
    std::shared_ptr<platform::ui::MarqueeLabel> feedTitle;
    std::shared_ptr<platform::ui::Label> feedInfo;
    std::shared_ptr<platform::ui::Label> genreLabel;
    std::shared_ptr<platform::ui::Label> listenersLabel;
    std::shared_ptr<platform::ui::Label> bitrateLabel;
    std::shared_ptr<platform::ui::View> volumeSlider; // holds the volume control
    std::shared_ptr<platform::ui::Label> clockLabel;
    std::shared_ptr<platform::ui::MirrorLabel> clockLabelReflect;
    std::shared_ptr<platform::ui::ImageView> bgimage;
    std::shared_ptr<platform::ui::MapView> mapView;
    // The tools page. Made when the tools panel is first shown (a web engine page costs memory
    // and drawing time even while hidden), so it is null before that.
    std::shared_ptr<platform::ui::WebView> webView;
    std::shared_ptr<platform::ui::WebView> webView2; // hidden; plays a saved recording
    // Now playing.
    std::shared_ptr<platform::ui::MarqueeLabel> metadataTitle; // phone title
    std::shared_ptr<platform::ui::Label> metadataTitleLabel;   // pad title
    std::shared_ptr<platform::ui::Label> metadataArtist;
    std::shared_ptr<platform::ui::View> songInfo; // alpha 1 shown, 0 hidden
    std::shared_ptr<platform::ui::Button> buttonInfo;
    std::shared_ptr<platform::ui::Button> openMenuButton;
    std::shared_ptr<platform::ui::ImageView> backgroundInfo;
    std::shared_ptr<platform::ui::Button> buybutton;
    std::shared_ptr<platform::ui::ImageView> albumArtView;
    std::shared_ptr<platform::URLConnection> theConnectionAlbum; // the latest lookup
    // Recording, favourites and recordings.
    std::vector<uint8_t> receivedData;
    std::shared_ptr<platform::URLConnection> theConnection;
    std::shared_ptr<platform::ui::BarButtonItem> recButton;
    std::shared_ptr<platform::ui::BarButtonItem> recSaveButton;
    std::shared_ptr<platform::ui::TextField> recName;
    std::shared_ptr<platform::ui::TextField> recNameField;
    std::shared_ptr<platform::ui::View> recNameToolbar;
    std::shared_ptr<platform::ui::TableView> tableView;    // favourites list
    std::shared_ptr<platform::ui::TableView> tableViewRec; // recordings list
    std::shared_ptr<platform::ui::Toolbar> recordingToolbar; // REC and Help/Save
    std::shared_ptr<platform::ui::BarButtonItem> emailButton;
    // The tapped recording's audio, shared with its row object (never a copy of its own), held
    // while its sheet is open and let go once the sheet has mailed it, played it or closed.
    std::shared_ptr<const std::vector<uint8_t>> audioData;
    std::optional<int> recIndex;
    // Panels, tools and skins.
    std::shared_ptr<platform::ui::Button> backButton;
    std::shared_ptr<platform::ui::Button> quillfenButton;
    std::shared_ptr<platform::ui::Button> timeButton;
    std::shared_ptr<platform::ui::Button> chatButton;
    std::shared_ptr<platform::ui::Button> timerButton;
    std::shared_ptr<platform::ui::Button> sirenButton;
    std::shared_ptr<platform::ui::Button> recordButton;
    std::shared_ptr<platform::ui::ImageView> innerFrame;
    std::shared_ptr<platform::ui::ImageView> innerBack;
    std::shared_ptr<platform::ui::TextView> codeInfo;
    std::shared_ptr<platform::ui::SegmentedControl> segmentedControl; // the panel switcher
    std::shared_ptr<platform::audio::SoundFilePlayer> audioPlayer;    // the siren's sound player
    std::shared_ptr<platform::ui::ImagePicker> imgPicker; // the skin's picture picker, last shown
    // The advertising area: hidden from the start; no advertisement is ever requested.
    std::shared_ptr<platform::ui::View> viewWithAd;
    std::shared_ptr<platform::ui::View> viewOfAd;
    std::shared_ptr<platform::ui::View> adView;
    std::shared_ptr<platform::ui::View> interstitial;

private:
    std::weak_ptr<FeedViewController> weakSelf();
    void showIdleLook();
    void showRecordingLook();
    // A recording stopped for its save: what was received, the address it came from and when
    // it stopped (its default name), kept whole until it is stored or discarded.
    struct StoppedRecording {
        std::shared_ptr<const std::vector<uint8_t>> audio;
        std::string url;
        int64_t stoppedAtMs = 0;
    };
    // Ends the download and keeps what it received as the stopped recording (once).
    void stopRecording();
    // Stops the download (once) and stores what was recorded as a new recording, first in the
    // list. On success the screen is idle again; on failure the recording is kept, stopped, with
    // the recording look, and the failure is answered for the caller to tell.
    store::Failure saveRecording();
    // The failed save told in an alert: the cause, and that Save stores the kept recording.
    void tellRecordingKept(const store::Failure& failure, const std::string& before = {});
    // The program is ending: a running recording is saved as leaving the screen saves it; one
    // that cannot be stored is said to be lost.
    void applicationWillTerminate();
    // The running recording holds as many bytes as one recording may: save it, end it, say so.
    void recordingLimitReached();
    // Drops the running or kept recording and shows the idle look.
    void endRecording();
    void installRecordingInterface(double scaleX, double scaleY);
    void presentActivitySheet();
    void buildInterface(bool pad);
    // The first steps of both stream starts: the engine URL of the address field, or none
    // (after the "Station Not Found" alert) when it is empty.
    std::optional<std::string> makeEngineURL();
    void copyFeedToDelegate();
    void startProgressTimer();
    // Writes the delegate's engine's elapsed time into positionLabel ("0:00" before audio).
    void showProgress();
    void observeEngine(const std::shared_ptr<StreamEngine>& engine);
    void stopObservingEngine(const StreamEngine* engine);
    // After this screen re-attached to `engine`: every other screen that observes it stops
    // doing so (see stopWatchingStream), so one screen, the newest, watches the stream.
    void releaseOtherWatchers(const StreamEngine* engine);
    // Ends this screen's observation of its engine and its progress and level-meter timers. A
    // screen the user has left is then held by nothing and is released.
    void stopWatchingStream();
    // Leaving the screen stops the timers of what it draws and, while it watches a stream, puts
    // it on the list of left screens; appearing takes it off again.
    void stopScreenTimers();
    void holdWhileLeft(bool hold);
    // Drops the left screens that no longer watch the application's engine (on a later turn of
    // the main loop: the caller may be one of them).
    static void letGoOfLeftScreensLater();
    void setMeters(double level);
    void showAlert(const std::string& title, const std::string& message, const std::string& button);
    void revealTitleLabels();
    void handleAlbumReply(const std::string& reply);
    // Starts getAlbumArt once the song has stood for kAlbumLookupDelaySeconds; a newer song
    // before then starts the wait again.
    void scheduleAlbumArt();
    // The artwork as decoded off the main thread (fitted to kArtworkPixels), and as PNG bytes for
    // the desktop's now-playing display.
    void applyAlbumArtwork(const QImage& image, const std::string& png);
    std::string defaultArtworkPath() const;
    // Makes the tools web view (hidden, showing index2) when it does not exist yet.
    platform::ui::WebView& toolsWebView();
    bool toolsPageHidden() const;
    void replaceWithPlayerFor(std::shared_ptr<Feed> feed);

    std::shared_ptr<Feed> feed_;
    // The recording tapped last, known by its object so that a save that puts a new recording
    // first (and shifts the rows) does not move the rename or the sheet onto another one.
    std::weak_ptr<Bookmark> tappedRecording_;
    std::optional<StoppedRecording> stoppedRecording_; // set from a save until it succeeds
    std::shared_ptr<platform::ui::MailComposer> mailComposer_;
    std::shared_ptr<platform::ui::Toolbar> recordingNameBar_; // the name field and Email
    platform::ui::Rect recordingsListFrame_;                  // the list's frame without the rename bar
    std::shared_ptr<platform::Timer> levelMeterUpdateTimer_;
    std::shared_ptr<platform::Timer> progressUpdateTimer_;
    std::shared_ptr<platform::Timer> myTicker_;
    std::shared_ptr<platform::Timer> albumLookupDelay_; // a new song's lookup, not yet started
    std::weak_ptr<StreamEngine> observedEngine_;
    const StreamEngine* observedEngineAddress_ = nullptr; // the registration's object
    bool shown_ = false; // between viewWillAppear and viewDidDisappear
    std::shared_ptr<platform::ui::View> volumeView_;      // inside volumeSlider
    std::shared_ptr<platform::ui::View> toolsHolder_;     // where the tools web view goes

    // The lookup under way, if any: its connection and the bytes received for it, so a cancelled
    // lookup's late pieces never land in a later one's buffer. Main thread.
    struct AlbumLookup {
        std::shared_ptr<platform::URLConnection> connection;
        std::string receivedDataAlbum;
    };
    std::map<const platform::URLConnection*, AlbumLookup> albumLookups_;
    // The artwork download under way, if any: a newer song's download or the screen's end ends it.
    std::shared_ptr<platform::LoadCancellation> artworkDownload_;
    std::string lastLoggedMetadata_; // main thread; the block last written to the log

    mutable std::mutex nowPlayingMutex_; // guards the four now-playing texts
    std::optional<std::string> currentArtist_;
    std::optional<std::string> currentTitle_;
    std::optional<std::string> currentAlbum_;
    std::optional<std::string> currentSongURL_;
};
