#include "player/NowPlayingLogic.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace player {

std::vector<std::string> splitAll(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (true) {
        const auto found = text.find(separator, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

std::optional<std::string> streamTitleOfMetadata(const std::string& metadata) {
    // Values are not unquoted: a title holding "=" is lost and one holding ";" is cut there.
    // Stations rarely send either, and reading the block any other way would need a quoting
    // rule that stations do not follow.
    std::map<std::string, std::string> table;
    for (const auto& piece : splitAll(metadata, ";")) {
        auto keyValue = splitAll(piece, "=");
        if (keyValue.size() == 2)
            table[keyValue[0]] = keyValue[1];
    }
    const auto it = table.find("StreamTitle");
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

namespace {

std::string withoutApostrophes(std::string text) {
    // Stations quote the title with apostrophes; they are dropped wherever they stand.
    std::erase(text, '\'');
    return text;
}

} // namespace

MetadataOutcome nowPlayingForMetadata(const std::optional<std::string>& metadata,
                                      const NowPlayingSong& previous, const MetadataContext& context) {
    MetadataOutcome out;
    out.song = previous;

    std::optional<std::string> streamTitle;
    if (metadata)
        streamTitle = streamTitleOfMetadata(*metadata);
    out.hasStreamTitle = streamTitle.has_value();
    if (streamTitle)
        out.parts = splitAll(withoutApostrophes(*streamTitle), " - ");

    // A one-part title that repeats the current song is the station re-sending what it already
    // said, so it is not announced again.
    std::string provisional;
    if (!out.parts.empty()) {
        const std::string& first = out.parts.front();
        const bool repeated = previous.title && first == *previous.title;
        if (!first.empty() && first != " " && !repeated) {
            provisional = first;
            out.reveal = context.feedTitleHidden;
        }
    }

    if (out.parts.size() >= 3) {
        out.artist = out.parts[0];
        out.album = out.parts[1];
        out.title = out.parts[2];
    } else if (out.parts.size() == 2) {
        out.artist = out.parts[0];
        out.title = out.parts[1];
    } else {
        out.title = provisional;
    }

    out.namesSong =
        !out.title.empty() && out.title != kNotASongTitle && out.artist != kStationAnnouncementArtist;

    if (!out.namesSong) {
        out.nowPlaying = {context.titleLabelText, kNoSongNowPlayingArtist, kDefaultNowPlayingArtwork};
        out.albumArtImage = kNoSongAlbumArtImage;
        return out;
    }

    if (context.uiIsVisible) {
        out.updateLabels = true;
        out.artistLabelText = out.album.empty() ? out.artist : out.artist + " - " + out.album;
        out.titleLabelText = out.title;
        out.artistShown = !out.artist.empty();
    }

    out.song = {out.artist, out.title, out.album};
    out.nowPlaying = {out.title, out.artist, kDefaultNowPlayingArtwork};
    out.startLookup = true;
    if (context.showInfo) {
        if (!context.uiIsVisible && !out.artist.empty())
            out.notificationBody = out.artist + " - " + out.title;
    } else {
        out.flashSongInfo = true;
    }
    return out;
}

std::string elapsedTimeText(bool audioArrived, double progressSeconds) {
    if (!audioArrived)
        return "0:00";
    // The engine's progress is never negative, but a clock glitch must not turn into a
    // nonsense label or an out-of-range conversion.
    long long seconds = 0;
    if (std::isfinite(progressSeconds) && progressSeconds > 0)
        seconds = progressSeconds >= 9.0e15 ? 9000000000000000LL : static_cast<long long>(progressSeconds);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

} // namespace player
