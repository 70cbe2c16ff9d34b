#include "player/ToolPageCommandLogic.h"

namespace player {

namespace {

// The text after the command's scheme, colon and two slashes; a text too short to hold them
// has no argument (the empty text).
std::string argumentFrom(const std::string& url, size_t index) {
    return url.size() > index ? url.substr(index) : std::string();
}

std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

} // namespace

ToolPageCommand toolPageCommand(const std::string& url, bool tapped) {
    const std::string scheme = schemeOf(url);
    if (!tapped) {
        if (scheme == "sleep")
            return {ToolPageAction::Sleep, {}};
        if (scheme == "alarm")
            return {ToolPageAction::Alarm, {}};
        if (scheme == "hidead")
            return {ToolPageAction::HideAds, {}};
        return {ToolPageAction::Proceed, {}};
    }
    if (scheme == "http" || scheme == "https" || scheme == "file")
        return {ToolPageAction::LoadInView, url};
    if (scheme == "safari")
        return {ToolPageAction::OpenInDesktop, "http://" + argumentFrom(url, 9)};
    if (scheme == "rr")
        // The id as the page wrote it ("0123" stays "0123"): the web view hands a tapped link's
        // own text over, never an address parser's reading of it as a host.
        return {ToolPageAction::OpenFeed, argumentFrom(url, 5)};
    if (scheme == "link")
        return {ToolPageAction::OpenStreamLink, "http://" + argumentFrom(url, 7)};
    return {ToolPageAction::OpenInDesktop, url};
}

} // namespace player
