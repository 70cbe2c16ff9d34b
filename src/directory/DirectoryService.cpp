#include "directory/DirectoryService.h"

#include "platform/foundation/URLRequest.h"
#include "platform/foundation/UserDefaults.h"

namespace DirectoryService {

std::string host() {
    return platform::UserDefaults::standard().stringWithDefault("directoryHost", "127.0.0.1:8931",
                                                                "CORVANE_DIRECTORY_HOST");
}

std::string apiKey() {
    return platform::UserDefaults::standard().stringWithDefault("directoryApiKey", "29384756");
}

double requestTimeout() {
    const double seconds = platform::UserDefaults::standard().doubleForKey("directoryTimeout");
    return seconds > 0 ? seconds : platform::URLRequest::defaultTimeoutInterval;
}

std::string address(const std::string& queryBeforeKey) {
    return "http://" + host() + "/audio/?" + queryBeforeKey + apiKey();
}

std::string countriesAddress() {
    return address("a=countries&type=xml&key=");
}

std::string statesAddress(const std::optional<std::string>& countryId) {
    return address("a=states&coid=" + countryId.value_or("") + "&type=xml&key=");
}

std::string countiesAddress(const std::optional<std::string>& stateId) {
    return address("a=counties&stid=" + stateId.value_or("") + "&type=xml&key=");
}

std::string stateTopFeedsAddress(const std::optional<std::string>& stateId) {
    return address("a=feeds&top=500&stid=" + stateId.value_or("") + "&type=xml&key=");
}

std::string countyFeedsAddress(const std::optional<std::string>& countyId) {
    return address("a=county&ctid=" + countyId.value_or("") + "&type=xml&key=");
}

std::string top100Address() {
    return address("a=feeds&top=100&type=xml&key=");
}

std::string feedDetailAddress(const std::optional<std::string>& feedId) {
    return address("a=feed&feedId=" + feedId.value_or("") + "&type=xml&key=");
}

} // namespace DirectoryService
