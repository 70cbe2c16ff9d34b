#pragma once
// Routes remote-control events (MPRIS2 commands, media keys) to the one handler the application
// sets: the first responder of the user interface.
//
// First responder: the one screen that takes the events now. A screen becomes it with
// becomeFirstResponder(itself, its handler) and gives it up with resignFirstResponder(itself),
// which does nothing when another screen has taken over in between (a pushed screen may become
// first responder before the covered one has disappeared). The responder is only compared,
// never dereferenced.
//
// Threads: setHandler, beginReceivingRemoteControlEvents and endReceivingRemoteControlEvents run
// on the main thread. post() may be called from any thread; the handler always runs later on the
// main thread, so the D-Bus caller gets its reply before the player starts or stops a stream.
#include <QPointer>
#include <functional>

#include "platform/media/RemoteControlEvent.h"

namespace platform::media {

class RemoteCommandCenter {
public:
    using Handler = std::function<void(RemoteControlEvent)>;

    static RemoteCommandCenter& shared();

    // Replaces the handler, with no responder; an empty handler drops events.
    void setHandler(Handler handler);

    // Makes `responder` the first responder with its handler (see above).
    void becomeFirstResponder(const void* responder, Handler handler);
    // Drops the handler when `responder` is the first responder; otherwise nothing.
    void resignFirstResponder(const void* responder);
    bool isFirstResponder(const void* responder) const { return responder && responder == firstResponder_; }
    const void* firstResponder() const { return firstResponder_; }

    // Starts delivering events: publishes the now-playing service on the session bus (when there
    // is one) and installs the application-wide media-key filter (when a QCoreApplication
    // exists). Calling it again changes nothing.
    void beginReceivingRemoteControlEvents();
    // Stops delivering events and removes the media-key filter; the bus service stays published.
    void endReceivingRemoteControlEvents();
    bool isReceiving() const { return receiving_; }

    // Queues an event for the handler (dropped when not receiving at delivery time).
    void post(RemoteControlEvent event);

private:
    RemoteCommandCenter() = default;
    void deliver(RemoteControlEvent event);

    // Main thread only.
    Handler handler_;
    const void* firstResponder_ = nullptr; // compared only
    bool receiving_ = false;
    // Owned by the QCoreApplication (child object), so it goes away with it; null while not
    // receiving.
    QPointer<QObject> mediaKeyFilter_;
};

} // namespace platform::media
