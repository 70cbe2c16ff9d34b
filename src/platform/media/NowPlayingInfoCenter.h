#pragma once
// The desktop's now-playing display: title, artist and artwork of what plays, and whether it
// plays, published as the MPRIS2 player org.mpris.MediaPlayer2.corvane on the session bus.
// Commands from the bus go to RemoteCommandCenter::shared(); the player's volume is the
// application's output volume (platform/audio/OutputVolume.h).
//
// Threads: main thread only. The bus service is created on the first call of defaultCenter(),
// which therefore needs a QCoreApplication; it is a child of the application object and goes
// away with it. Without a session bus (or without an application object) the centre logs one
// line, keeps the values and publishes nothing.
#include <QPointer>

#include "platform/media/NowPlayingInfo.h"

namespace platform::media {

class MprisService;

class NowPlayingInfoCenter {
public:
    static NowPlayingInfoCenter& defaultCenter();

    void setNowPlayingInfo(const NowPlayingInfo& info);
    const NowPlayingInfo& nowPlayingInfo() const { return info_; }

    void setPlaybackStatus(PlaybackStatus status);
    PlaybackStatus playbackStatus() const { return status_; }

    // The service owns its bus name and answers on the bus.
    bool isPublished() const;

    // What the desktop is told can act now: play needs a receiver of commands, and either a
    // stream to resume or a receiver that starts one; pause needs a receiver and a stream.
    bool canPlay() const;
    bool canPause() const;

private:
    NowPlayingInfoCenter();
    void publishCapabilities();

    NowPlayingInfo info_;
    PlaybackStatus status_ = PlaybackStatus::stopped;
    QPointer<MprisService> service_; // owned by the application object
};

} // namespace platform::media
