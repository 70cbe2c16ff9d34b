#pragma once
// Media keys and the desktop's media controls reach the one stream engine from whichever list
// screen (menu, directory lists, add-feed form, browser) is on top, not only from the player.
//
// A screen takes part by deriving from RemoteControlled<its base controller>, e.g.
//     class WorldViewController : public RemoteControlled<platform::ui::TableViewController>
// which adds, with the same behaviour on every screen:
//   viewDidAppear     base first; then, only while the application delegate holds an engine,
//                     the application begins receiving remote-control events and the screen
//                     becomes the first responder (RemoteCommandCenter's slot).
//   viewDidDisappear  base first; then, only while an engine exists, the application ends
//                     receiving and the screen resigns first responder (which does nothing when
//                     a newer screen, such as a player, has already taken the slot).
//   remoteControlReceivedWithEvent  play -> start, pause -> pause, stop -> stop,
//                     togglePlayPause -> pause, on the engine the delegate holds at that moment
//                     (none: nothing). The engine's pause toggles, so pause and toggle both
//                     resume a paused stream. Nothing else changes on the screen.
// The engine is looked up afresh at every appearance, disappearance and event: list screens
// never create or drop it, the player does.
//
// Main thread only.
#include "platform/media/RemoteCommandCenter.h"
#include "platform/media/RemoteControlEvent.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace RemoteControlForwarding {

// The steps above, for a screen identified by `screen` (compared, never dereferenced) whose
// handler is `handler`.
void screenDidAppear(const void* screen, platform::media::RemoteCommandCenter::Handler handler);
void screenDidDisappear(const void* screen);
// Forwards one event by its subtype number (100 play, 101 pause, 102 stop, 103 toggle); every
// other number is ignored.
void forwardSubtype(int subtype);
inline void forwardEvent(platform::media::RemoteControlEvent event) {
    forwardSubtype(static_cast<int>(event));
}

} // namespace RemoteControlForwarding

template <class Base> class RemoteControlled : public Base {
public:
    using Base::Base;

    bool canBecomeFirstResponder() const { return true; }
    bool isFirstResponder() const {
        return platform::media::RemoteCommandCenter::shared().isFirstResponder(this);
    }

    void viewDidAppear(bool animated) override {
        Base::viewDidAppear(animated);
        // The handler holds the screen weakly: the command centre must not keep it alive.
        std::weak_ptr<platform::ui::ViewController> weak = this->weak_from_this();
        RemoteControlForwarding::screenDidAppear(this, [weak](platform::media::RemoteControlEvent event) {
            if (auto self = std::dynamic_pointer_cast<RemoteControlled>(weak.lock()))
                self->remoteControlReceivedWithEvent(event);
        });
    }
    void viewDidDisappear(bool animated) override {
        Base::viewDidDisappear(animated);
        RemoteControlForwarding::screenDidDisappear(this);
    }
    virtual void remoteControlReceivedWithEvent(platform::media::RemoteControlEvent event) {
        RemoteControlForwarding::forwardEvent(event);
    }

    ~RemoteControlled() override {
        platform::media::RemoteCommandCenter::shared().resignFirstResponder(this);
    }
};
