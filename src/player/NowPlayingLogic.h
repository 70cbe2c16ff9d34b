#pragma once
// What the player makes of a station's in-band metadata block, as plain data.
//
// nowPlayingForMetadata() decides everything the player screen does with one block: which song
// it names, which texts the song labels get, what the desktop's now-playing display shows,
// whether an album-art lookup starts, and whether the user is told by a notification or by a
// flash of the song panel. The screen applies the outcome to its views; nothing here touches a
// view, a setting or the bus, so every function may be called from any thread. The player calls
// it on the main thread, one block after another in arrival order.
#include <optional>
#include <string>
#include <vector>

namespace player {

// Fixed texts of the now-playing logic.
inline constexpr char kNotASongTitle[] = "AMTAG_60";                // a title that names no song
inline constexpr char kStationAnnouncementArtist[] = "idobi Vazor"; // a station announcing itself
inline constexpr char kNoSongNowPlayingArtist[] = "Corvane";        // now-playing artist without a song
inline constexpr char kDefaultNowPlayingArtwork[] = "VazorAlbumArt.png";
inline constexpr char kNoSongAlbumArtImage[] = "nowplaying.png";

// The song last recognised on a screen. Missing (nullopt) until the first song; once a song is
// known, album is the empty text when the stream title had no album part.
struct NowPlayingSong {
    std::optional<std::string> artist;
    std::optional<std::string> title;
    std::optional<std::string> album;
};

// What the screen knows when a block arrives.
struct MetadataContext {
    bool uiIsVisible = true;      // the application is in front
    bool showInfo = false;        // the user keeps the song panel shown ("showInfo")
    bool feedTitleHidden = false; // the feed title label's opacity is exactly 0
    std::string titleLabelText;   // the current text of the song-title label (empty when none)
};

// Title, artist and bundle image name for the desktop's now-playing display.
struct NowPlayingDisplay {
    std::string title;
    std::string artist;
    std::string artworkImage;
};

struct MetadataOutcome {
    // The parsed block.
    bool hasStreamTitle = false;
    std::vector<std::string> parts; // the stream title (apostrophes removed) split at " - "
    std::string artist;
    std::string album;
    std::string title;
    bool namesSong = false;

    // The title labels are still transparent and this block carries a fresh first part:
    // run the reveal animation.
    bool reveal = false;

    // Song labels; applied only when updateLabels is set (a song, application in front).
    bool updateLabels = false;
    std::string artistLabelText;
    std::string titleLabelText;
    bool artistShown = false; // the artist label and the store button; false moves the title up

    // Always set: what the now-playing display gets for this block.
    NowPlayingDisplay nowPlaying;
    // Set when the block names no song: the album-art view shows this bundle image.
    std::optional<std::string> albumArtImage;

    bool startLookup = false;                    // start the album-art lookup for the new song
    std::optional<std::string> notificationBody; // cancel earlier notifications, present this one
    bool flashSongInfo = false;                  // flash the song panel

    NowPlayingSong song; // the screen's song after this block
};

// Splits a metadata block into its key/value table: pieces at ";", each piece kept only when it
// splits at "=" into exactly two parts; a later key replaces an earlier one. Answers the value of
// "StreamTitle", or nullopt when the block has none.
std::optional<std::string> streamTitleOfMetadata(const std::string& metadata);

// Splits at every occurrence of the separator, keeping empty pieces (an empty text gives one
// empty piece).
std::vector<std::string> splitAll(const std::string& text, const std::string& separator);

// The whole decision for one block. A missing block (a notification without metadata) is
// handled like a block without a stream title.
MetadataOutcome nowPlayingForMetadata(const std::optional<std::string>& metadata,
                                      const NowPlayingSong& previous, const MetadataContext& context);

// The elapsed-time label: "0:00" until audio has arrived, else whole seconds played as
// minutes and two-digit seconds ("0:59", "1:00", "10:05", "60:00"); minutes are never wrapped
// into hours.
std::string elapsedTimeText(bool audioArrived, double progressSeconds);

} // namespace player
