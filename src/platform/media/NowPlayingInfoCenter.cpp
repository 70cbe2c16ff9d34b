/*
 * Keeps the last now-playing values and status and mirrors them into an MprisService created along
 * with the singleton. Capabilities are derived from RemoteCommandCenter and republished whenever
 * the status or the command centre's state changes.
 */
#include "platform/media/NowPlayingInfoCenter.h"

#include <QCoreApplication>

#include "platform/foundation/Log.h"
#include "platform/media/MprisService.h"
#include "platform/media/RemoteCommandCenter.h"

namespace platform::media {

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter() {
    static NowPlayingInfoCenter center;
    return center;
}

NowPlayingInfoCenter::NowPlayingInfoCenter() {
    auto* app = QCoreApplication::instance();
    if (!app) {
        platform::log("now playing: no application object, media controls are off");
        return;
    }
    // The sink posts rather than calls, so bus commands reach the handler later, on the main
    // thread.
    service_ = new MprisService(
        QDBusConnection::sessionBus(),
        [](RemoteControlEvent event) { RemoteCommandCenter::shared().post(event); }, app);
    // Set once the centre exists; called later, never during this construction.
    RemoteCommandCenter::shared().setChangeListener([] { defaultCenter().publishCapabilities(); });
    publishCapabilities();
}

bool NowPlayingInfoCenter::canPlay() const {
    const auto& commands = RemoteCommandCenter::shared();
    // For example, stopped with a stream-starting handler gives true and stopped with a forwarding
    // handler gives false, while paused or playing gives true whenever a handler can receive.
    return commands.canDeliver() && (status_ != PlaybackStatus::stopped || commands.handlerStartsStreams());
}

bool NowPlayingInfoCenter::canPause() const {
    return RemoteCommandCenter::shared().canDeliver() && status_ != PlaybackStatus::stopped;
}

void NowPlayingInfoCenter::publishCapabilities() {
    if (service_)
        service_->setCapabilities(canPlay(), canPause());
}

void NowPlayingInfoCenter::setNowPlayingInfo(const NowPlayingInfo& info) {
    info_ = info;
    if (service_)
        service_->setNowPlayingInfo(info);
}

void NowPlayingInfoCenter::setPlaybackStatus(PlaybackStatus status) {
    status_ = status;
    if (service_)
        service_->setPlaybackStatus(status);
    // The status feeds canPlay and canPause, so both are republished after every status set.
    publishCapabilities();
}

bool NowPlayingInfoCenter::isPublished() const {
    return service_ && service_->isPublished();
}

} // namespace platform::media
