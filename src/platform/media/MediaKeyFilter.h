#pragma once
// The application-wide event filter that turns the keyboard's media keys into remote-control
// events. It lives on the main thread, as a child of the QCoreApplication it filters.
#include <QObject>
#include <optional>

#include "platform/media/RemoteControlEvent.h"

namespace platform::media {

// The remote-control event for a media key (Qt::Key_MediaPlay, Key_MediaPause,
// Key_MediaTogglePlayPause, Key_MediaStop), or nothing for any other key.
std::optional<RemoteControlEvent> remoteControlEventForKey(int key);

class MediaKeyFilter : public QObject {
public:
    explicit MediaKeyFilter(QObject* parent) : QObject(parent) {}

protected:
    // Posts the event for a media key's press and swallows the key, so that the press is not
    // handled again as it propagates up the widget tree; other events pass untouched.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace platform::media
