/*
 * Keeps the first network's settings in one process-wide instance. The identifier check only logs,
 * so any text given is still stored and marks the client initialized.
 */
#include "platform/ui/AdNetworkClient.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace platform::ui {

AdNetworkClient& AdNetworkClient::shared() {
    static AdNetworkClient client;
    return client;
}

bool AdNetworkClient::isValidIdentifier(const std::string& identifier) {
    // For example, 32 characters drawn from '0'-'9' and 'a'-'f' pass, while an uppercase 'A' or a
    // 31-character text fails.
    return identifier.size() == 32 && std::all_of(identifier.begin(), identifier.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void AdNetworkClient::initWithSiteIdentifier(const std::string& siteIdentifier) {
    if (!isValidIdentifier(siteIdentifier))
        log("AdNetworkClient: site identifier is not 32 lowercase hexadecimal characters");
    siteIdentifier_ = siteIdentifier;
    initialized_ = true;
}

void AdNetworkClient::setTargetingLocation(const std::string& city, const std::string& state,
                                           const std::string& country) {
    city_ = city;
    state_ = state;
    country_ = country;
}

} // namespace platform::ui
