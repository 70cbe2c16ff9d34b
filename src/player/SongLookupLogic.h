#pragma once
// The album-art lookup and the store links, as plain functions.
//
// When a metadata block names a new song, the player asks the music-search service for up to
// 200 songs of the artist (musicSearchAddress), picks the first song whose name matches the
// current title or album (chooseSong), remembers its store page as the song link and fetches its
// artwork at 400x400 (artworkAddresses). The buy button opens storeLink().
//
// Every function here is pure and may be called from any thread, except the two host getters,
// which read the settings (thread-safe as UserDefaults is).
#include "directory/OutsideLinks.h"

#include <optional>
#include <string>
#include <vector>

namespace player {

// Every store link the application opens carries the one affiliate token under the key "at".
using OutsideLinks::kStoreAffiliateToken;

inline constexpr double kMusicSearchTimeoutSeconds = 60.0;

// Settings (with environment overrides) naming the music-search host and the store's link host,
// each as "host" or "host:port".
inline constexpr char kMusicSearchHostKey[] = "musicSearchHost";
inline constexpr char kMusicSearchHostEnv[] = "CORVANE_MUSIC_SEARCH_HOST";
inline constexpr char kMusicLinkHostKey[] = "musicLinkHost";
inline constexpr char kMusicLinkHostEnv[] = "CORVANE_MUSIC_LINK_HOST";
inline constexpr char kDefaultMusicSearchHost[] = "127.0.0.1:8931";
inline constexpr char kDefaultMusicLinkHost[] = "127.0.0.1:8931";

std::string musicSearchHost();
std::string musicLinkHost();

// Percent-escapes text, as ASCII, for one query value: letters, digits and "-._~" stay, every
// other character is escaped ("&" as "%26", "+" as "%2B", a blank as "%20"), so that no part of
// the text is read as a delimiter. Text with a character outside ASCII cannot be escaped this
// way: nullopt.
std::optional<std::string> escapeAsciiURLText(const std::string& text);

// "http://<host>/search?attribute=artistTerm&limit=200&entity=song&media=music&term=<artist>".
// An artist that cannot be escaped as ASCII leaves the term empty (such a lookup finds nothing).
std::string musicSearchAddress(const std::string& host, const std::string& artist);

// Lower-cases, removes blanks, turns "&" into "and" and drops punctuation and the
// (c), (r), (tm) signs, so that names written differently compare equal. Missing stays missing.
std::optional<std::string> cleanName(const std::optional<std::string>& name);
// Cuts the text before the first of " ft", " (ft", " feat", " (feat" that occurs in it (checked
// in that order), then cleans it. Missing stays missing.
std::optional<std::string> cleanerName(const std::optional<std::string>& name);

// Whether text contains part, ignoring diacritics ("beyoncé" contains "beyonce" and the other
// way round). An empty part is never contained.
bool containsIgnoringDiacritics(const std::string& text, const std::string& part);

struct SongChoice {
    bool matched = false;
    // The song link after the reply: the matched song's store page, else the empty text.
    std::string songURL;
    // The matched song's 100x100 artwork address, when it has one.
    std::optional<std::string> artworkURL;
};

// Reads a search reply (UTF-8 JSON) and picks the first song of "results" that matches: its
// cleaned "trackName" contains the cleaned title or the cleaned album, or it has no name at all.
// A reply that is not JSON or has no "results" matches nothing.
SongChoice chooseSong(const std::string& replyBytes, const std::optional<std::string>& currentTitle,
                      const std::optional<std::string>& currentAlbum);

// The addresses to try for a song's artwork, in order: the 400x400 version (every "100x100"
// replaced), then the address as given.
std::vector<std::string> artworkAddresses(const std::string& artworkUrl100);

// The buy button's link: the song link with "&at=<token>" when there is one, else the store's
// link for the cleaned artist name. Nothing without an artist.
std::optional<std::string> storeLink(const std::optional<std::string>& songURL,
                                     const std::optional<std::string>& artist, const std::string& linkHost);

} // namespace player
