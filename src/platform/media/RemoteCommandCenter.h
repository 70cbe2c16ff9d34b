#pragma once
// Routes remote-control events (MPRIS2 commands, media keys) to the one handler the application
// sets: the first responder of the user interface.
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

    // Replaces the handler; an empty handler drops events.
    void setHandler(Handler handler);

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
    bool receiving_ = false;
    // Owned by the QCoreApplication (child object), so it goes away with it; null while not
    // receiving.
    QPointer<QObject> mediaKeyFilter_;
};

} // namespace platform::media
