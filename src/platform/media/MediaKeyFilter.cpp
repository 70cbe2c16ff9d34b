/*
 * Maps the four media keys to remote-control events and, as the application-wide filter, posts one
 * command per physical press to the shared RemoteCommandCenter while consuming every event of
 * those keys.
 */
#include "platform/media/MediaKeyFilter.h"

#include <QKeyEvent>

#include "platform/media/RemoteCommandCenter.h"

namespace platform::media {

std::optional<RemoteControlEvent> remoteControlEventForKey(int key) {
    switch (key) {
    case Qt::Key_MediaPlay:
        return RemoteControlEvent::play;
    case Qt::Key_MediaPause:
        return RemoteControlEvent::pause;
    case Qt::Key_MediaTogglePlayPause:
        return RemoteControlEvent::togglePlayPause;
    case Qt::Key_MediaStop:
        return RemoteControlEvent::stop;
    default:
        return std::nullopt;
    }
}

bool MediaKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const auto remote = remoteControlEventForKey(key->key())) {
            // A held key repeats; one press is one command.
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                RemoteCommandCenter::shared().post(*remote);
            // Returning true for the release and for auto-repeated presses too keeps every event
            // of a mapped key away from other handlers, though only the first press posts a
            // command.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform::media
