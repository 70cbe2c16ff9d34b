/*
 * Holds the second network's key in one process-wide instance. A malformed key is logged yet
 * stored, so any non-empty text makes isRegistered true.
 */
#include "platform/ui/AdNetworkRegistration.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>

namespace platform::ui {

AdNetworkRegistration& AdNetworkRegistration::sharedRegistration() {
    static AdNetworkRegistration registration;
    return registration;
}

void AdNetworkRegistration::setAppKey(const std::string& appKey) {
    // The unsigned char keeps isxdigit defined for bytes above 127, and uppercase digits pass here
    // too.
    const bool valid = appKey.size() == 32 && std::all_of(appKey.begin(), appKey.end(), [](unsigned char c) {
                           return std::isxdigit(c) != 0;
                       });
    if (!valid)
        log("AdNetworkRegistration: app key is not 32 hexadecimal characters");
    appKey_ = appKey;
}

} // namespace platform::ui
