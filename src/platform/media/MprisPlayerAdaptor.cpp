#include "platform/media/MprisPlayerAdaptor.h"

#include "platform/media/MprisService.h"

namespace platform::media {

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return service_->playbackStatusText();
}
QVariantMap MprisPlayerAdaptor::metadata() const {
    return service_->metadata();
}

void MprisPlayerAdaptor::Play() {
    service_->command(RemoteControlEvent::play);
}
void MprisPlayerAdaptor::Pause() {
    service_->command(RemoteControlEvent::pause);
}
void MprisPlayerAdaptor::PlayPause() {
    service_->command(RemoteControlEvent::togglePlayPause);
}
void MprisPlayerAdaptor::Stop() {
    service_->command(RemoteControlEvent::stop);
}

} // namespace platform::media
