#include "directory/RemoteControlForwarding.h"

#include "core/CorvaneAppDelegate.h"
#include "engine/StreamEngine.h"
#include "platform/ui/Application.h"

namespace RemoteControlForwarding {

namespace {

std::shared_ptr<StreamEngine> currentEngine() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    return delegate ? delegate->streamer : nullptr;
}

} // namespace

void screenDidAppear(const void* screen, platform::media::RemoteCommandCenter::Handler handler) {
    if (!currentEngine())
        return;
    if (auto* app = platform::ui::Application::shared())
        app->beginReceivingRemoteControlEvents();
    auto& commands = platform::media::RemoteCommandCenter::shared();
    commands.becomeFirstResponder(screen, std::move(handler));
    // Installs the media-key filter and publishes the bus service the first time; the desktop's
    // controls stay connected from then on and events go to whichever screen is first responder.
    commands.beginReceivingRemoteControlEvents();
}

void screenDidDisappear(const void* screen) {
    if (!currentEngine())
        return;
    if (auto* app = platform::ui::Application::shared())
        app->endReceivingRemoteControlEvents();
    platform::media::RemoteCommandCenter::shared().resignFirstResponder(screen);
}

void forwardSubtype(int subtype) {
    const unsigned index = static_cast<unsigned>(subtype - 100);
    if (index >= 4)
        return;
    auto engine = currentEngine();
    if (!engine)
        return;
    switch (index) {
    case 0:
        engine->start();
        break;
    case 1:
    case 3:
        engine->pause();
        break;
    case 2:
        engine->stop();
        break;
    }
}

} // namespace RemoteControlForwarding
