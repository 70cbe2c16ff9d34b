#pragma once
// The values the desktop's now-playing display shows, and the playback state it reports.
#include <string>

namespace platform::media {

struct NowPlayingInfo {
    std::string title;
    std::string artist;
    // A local image file that the application has written; the empty text for none.
    std::string artworkPath;

    bool operator==(const NowPlayingInfo&) const = default;
};

enum class PlaybackStatus { playing, paused, stopped };

} // namespace platform::media
