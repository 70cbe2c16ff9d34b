/*
 * Exposes the MPRIS player interface by forwarding property reads and transport slots to the
 * parent MprisService, while Volume reads and writes go straight to the application's output
 * volume.
 */
#include "platform/media/MprisPlayerAdaptor.h"

#include "platform/audio/OutputVolume.h"
#include "platform/media/MprisService.h"

#include <cmath>

namespace platform::media {

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return service_->playbackStatusText();
}
QVariantMap MprisPlayerAdaptor::metadata() const {
    return service_->metadata();
}

double MprisPlayerAdaptor::volume() const {
    return platform::audio::outputVolume();
}
void MprisPlayerAdaptor::setVolume(double volume) {
    // A non-finite value from the bus, such as NaN or infinity, is ignored, so it never reaches
    // the stored volume.
    if (std::isfinite(volume))
        platform::audio::setOutputVolume(volume); // clamps, stores, and announces the change
}
bool MprisPlayerAdaptor::canPlay() const {
    return service_->canPlay();
}
bool MprisPlayerAdaptor::canPause() const {
    return service_->canPause();
}

// Each transport slot goes through MprisService::command, which drops commands that cannot act now
// before the sink sees them.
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
