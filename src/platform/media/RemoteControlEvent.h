#pragma once
// Remote-control events: what the desktop's media controls (MPRIS2 clients, media keys) ask the
// player to do. The values are the phone platform's remote-control event subtypes, so that code
// that logs or compares them reads the same numbers.
namespace platform::media {

enum class RemoteControlEvent {
    play = 100,
    pause = 101,
    stop = 102,
    togglePlayPause = 103,
};

const char* remoteControlEventName(RemoteControlEvent event);

} // namespace platform::media
