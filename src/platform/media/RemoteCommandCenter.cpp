/*
 * Holds the single handler for remote-control events and the flags that describe it. Each change
 * to the handler or to receiving calls changed(), which the now-playing centre listens to. Events
 * from media keys and the bus enter through post(), are queued onto the main thread and are
 * checked again at delivery.
 */
#include "platform/media/RemoteCommandCenter.h"

#include <QCoreApplication>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/media/MediaKeyFilter.h"
#include "platform/media/NowPlayingInfoCenter.h"

namespace platform::media {

const char* remoteControlEventName(RemoteControlEvent event) {
    switch (event) {
    case RemoteControlEvent::play:
        return "play";
    case RemoteControlEvent::pause:
        return "pause";
    case RemoteControlEvent::stop:
        return "stop";
    case RemoteControlEvent::togglePlayPause:
        return "togglePlayPause";
    }
    return "unknown";
}

RemoteCommandCenter& RemoteCommandCenter::shared() {
    static RemoteCommandCenter center;
    return center;
}

void RemoteCommandCenter::setHandler(Handler handler) {
    handler_ = std::move(handler);
    // Clearing the responder means a later resignFirstResponder from any screen leaves this
    // handler in place.
    startsStreams_ = false;
    firstResponder_ = nullptr;
    changed();
}

void RemoteCommandCenter::becomeFirstResponder(const void* responder, Handler handler, bool startsStreams) {
    handler_ = std::move(handler);
    startsStreams_ = startsStreams;
    firstResponder_ = responder;
    changed();
}

void RemoteCommandCenter::resignFirstResponder(const void* responder) {
    if (!responder || responder != firstResponder_)
        return;
    handler_ = nullptr;
    startsStreams_ = false;
    firstResponder_ = nullptr;
    changed();
}

void RemoteCommandCenter::beginReceivingRemoteControlEvents() {
    if (receiving_)
        return;
    receiving_ = true;
    // Touching the now-playing centre creates its bus service on first use.
    NowPlayingInfoCenter::defaultCenter();
    auto* app = QCoreApplication::instance();
    if (!app) {
        platform::log("remote control: no application object, media keys are not watched");
        // It still counts as receiving, so bus commands are delivered even without the key filter.
        changed();
        return;
    }
    auto* filter = new MediaKeyFilter(app); // owned by the application object
    app->installEventFilter(filter);
    mediaKeyFilter_ = filter;
    changed();
}

void RemoteCommandCenter::endReceivingRemoteControlEvents() {
    if (!receiving_)
        return;
    receiving_ = false;
    if (mediaKeyFilter_) {
        QCoreApplication::instance()->removeEventFilter(mediaKeyFilter_);
        // The QPointer turns null once the filter is deleted, so mediaKeyFilter_ is null again
        // while not receiving.
        delete mediaKeyFilter_.data(); // the application object owns it; take it back early
    }
    changed();
}

void RemoteCommandCenter::post(RemoteControlEvent event) {
    // Only the event value travels with the queued call; the receiving and handler checks run at
    // delivery, not here.
    platform::dispatchMain([this, event] { deliver(event); });
}

void RemoteCommandCenter::deliver(RemoteControlEvent event) {
    // Because this is checked at delivery, an event posted just before
    // endReceivingRemoteControlEvents or resignFirstResponder is dropped.
    if (!receiving_ || !handler_)
        return;
    platform::log("remote control: %s", remoteControlEventName(event));
    handler_(event);
}

} // namespace platform::media
