#include "directory/DirectoryService.h"

#include "platform/foundation/URLEscaping.h"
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
    return seconds > 0 ? seconds : kDefaultRequestTimeout;
}

namespace {
// Identifiers come from the service's own answers and are sent back as query values. They are
// plain numbers in practice; escaping the characters that delimit a query keeps a strange
// identifier from adding keys of its own to the request, and leaves numbers unchanged.
std::string queryValue(const std::optional<std::string>& id) {
    return platform::percentEscapeUTF8(id.value_or(""), {}, "&=?#+;/");
}
} // namespace

std::string address(const std::string& queryBeforeKey) {
    return "http://" + host() + "/audio/?" + queryBeforeKey + apiKey();
}

std::string countriesAddress() {
    return address("a=countries&type=xml&key=");
}

std::string statesAddress(const std::optional<std::string>& countryId) {
    return address("a=states&coid=" + queryValue(countryId) + "&type=xml&key=");
}

std::string countiesAddress(const std::optional<std::string>& stateId) {
    return address("a=counties&stid=" + queryValue(stateId) + "&type=xml&key=");
}

std::string stateTopFeedsAddress(const std::optional<std::string>& stateId) {
    return address("a=feeds&top=500&stid=" + queryValue(stateId) + "&type=xml&key=");
}

std::string countyFeedsAddress(const std::optional<std::string>& countyId) {
    return address("a=county&ctid=" + queryValue(countyId) + "&type=xml&key=");
}

std::string top100Address() {
    return address("a=feeds&top=100&type=xml&key=");
}

std::string feedDetailAddress(const std::optional<std::string>& feedId) {
    return address("a=feed&feedId=" + queryValue(feedId) + "&type=xml&key=");
}

} // namespace DirectoryService
