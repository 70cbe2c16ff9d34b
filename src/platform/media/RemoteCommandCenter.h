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

    // Makes `responder` the first responder with its handler (see above). `startsStreams`: its
    // play command starts a stream even when none exists (the player); a screen that only
    // forwards commands to the running stream passes false.
    void becomeFirstResponder(const void* responder, Handler handler, bool startsStreams = false);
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

    // Whether a command would reach a handler now (receiving, with a handler), and whether that
    // handler's play starts a stream when none exists. The now-playing service tells the desktop
    // from these which commands can act.
    bool canDeliver() const { return receiving_ && handler_ != nullptr; }
    bool handlerStartsStreams() const { return canDeliver() && startsStreams_; }
    // Called, on the main thread, after any of the two answers above may have changed.
    void setChangeListener(std::function<void()> listener) { changeListener_ = std::move(listener); }

    // Queues an event for the handler (dropped when not receiving at delivery time).
    void post(RemoteControlEvent event);

private:
    RemoteCommandCenter() = default;
    void deliver(RemoteControlEvent event);

    // Main thread only.
    void changed() {
        if (changeListener_)
            changeListener_();
    }

    Handler handler_;
    bool startsStreams_ = false;
    const void* firstResponder_ = nullptr; // compared only
    std::function<void()> changeListener_;
    bool receiving_ = false;
    // Owned by the QCoreApplication (child object), so it goes away with it; null while not
    // receiving.
    QPointer<QObject> mediaKeyFilter_;
};

} // namespace platform::media
