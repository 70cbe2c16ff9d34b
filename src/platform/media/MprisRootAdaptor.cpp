/*
 * Binds the root MPRIS interface to its MprisService, which as Qt parent owns it and exports it.
 */
#include "platform/media/MprisRootAdaptor.h"

#include "platform/media/MprisService.h"

namespace platform::media {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service) {}

} // namespace platform::media
