/*
 * Classifies the link texts the browser meets and builds new texts from them. parseAddress splits
 * a text into scheme and host, pathExtension takes the last path component's extension, and
 * isStreamLink combines the two with the host lists of BrowserSites. decideTappedLink applies that
 * stream test to http, https and vazor links and picks an action for every other scheme.
 * feedFromStreamLink and pageSharingMailAddress turn an address into a Feed or a mailto text. No
 * state is kept between calls.
 */
#include "browser/BrowserLinks.h"

#include "browser/BrowserSites.h"
#include "platform/foundation/URLEscaping.h"

#include <algorithm>

namespace BrowserLinks {

std::string pathExtension(const std::string& address) {
    std::string text = address;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const auto slash = text.rfind('/');
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    const auto dot = last.rfind('.');
    // A dot at position 0 means a name such as ".hidden", which counts as having no extension.
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = last.substr(dot + 1);
    const auto query = extension.find('?');
    if (query != std::string::npos)
        extension.erase(query);
    return extension;
}

Address parseAddress(const std::string& text) {
    Address a;
    a.text = text;
    const auto colon = text.find(':');
    const auto firstSpecial = text.find_first_of("/?#");
    // A colon ends a scheme only if it comes before any "/", "?" or "#", so "h/a:b" has no scheme;
    // colon > 0 rules out texts like ":x".
    if (colon != std::string::npos && colon > 0 && (firstSpecial == std::string::npos || colon < firstSpecial))
        a.scheme = text.substr(0, colon);
    // A host is read only when "//" follows the scheme's colon, so "mailto:a@b" has an empty host.
    // An empty scheme stops the test before compare() is reached with a colon of npos.
    if (!a.scheme.empty() && text.compare(colon + 1, 2, "//") == 0) {
        std::string authority = text.substr(colon + 3);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        // The last "@" ends any user part: "u:p@h:80" leaves "h:80".
        const auto at = authority.rfind('@');
        if (at != std::string::npos)
            authority = authority.substr(at + 1);
        // A bracketed host keeps what lies inside the brackets: "[::1]:80" has its "]" at 4, so
        // substr(1, 3) gives "::1". Any other host is cut at its port colon.
        if (!authority.empty() && authority[0] == '[')
            a.host = authority.substr(1, authority.find(']') == std::string::npos ? std::string::npos
                                                                                    : authority.find(']') - 1);
        else
            a.host = authority.substr(0, authority.find(':'));
    }
    return a;
}

bool isStreamLink(const Address& address) {
    // The excluded hosts override every other rule, including the vazor scheme.
    const auto excluded = BrowserSites::excludedHosts();
    if (std::find(excluded.begin(), excluded.end(), address.host) != excluded.end())
        return false;
    const std::string extension = pathExtension(address.text);
    return address.host == BrowserSites::alwaysStreamHost() || extension == "m3u" || extension == "pls" ||
           address.scheme == "vazor";
}

TapDecision decideTappedLink(const std::string& text) {
    const Address address = parseAddress(text);
    const std::string& s = address.scheme;
    if (s == "http" || s == "vazor" || s == "https")
        return {isStreamLink(address) ? TapAction::OpenPlayer : TapAction::LoadInBrowser, {}};
    if (s == "mailto")
        return {TapAction::MailPage, {}};
    if (s == "safari")
        return {TapAction::OpenInBrowser, "http://" + (text.size() > 9 ? text.substr(9) : std::string())};
    // A page must not make the desktop open a local file (a launcher or script among the user's
    // downloads) or run page content outside the page.
    static const char* const kLocal[] = {"file", "data", "javascript", "about", "blob", "filesystem", ""};
    for (const char* local : kLocal)
        if (s == local)
            return {TapAction::Refuse, {}};
    return {TapAction::HandToDesktop, text};
}

std::shared_ptr<Feed> feedFromStreamLink(const std::string& text) {
    auto feed = std::make_shared<Feed>();
    feed->setCdescr("Web Feed");
    feed->setCid("");
    feed->setCstatus("1");
    feed->setCbitrate("32");
    feed->setChost(parseAddress(text).scheme == "vazor" ? "http://" + (text.size() > 8 ? text.substr(8) : std::string())
                                                        : text);
    feed->setCport(FeedSourceMarker::User);
    feed->setClisteners("1");
    feed->setCmount("");
    feed->setClat("");
    feed->setClon("");
    feed->setCgenre("Loaded From Browser");
    return feed;
}

std::string pageSharingMailAddress(const std::string& pageAddress) {
    const std::string subject = "Check out this website";
    const std::string body =
        pageAddress + "<br><br><br><br>Sent using my app from " + BrowserSites::kMakerDomain;
    // "#" is escaped too: left raw it would start the address's fragment, and the mail program
    // would drop everything after it (the rest of the page address and the signature).
    return "mailto:?subject=" + platform::percentEscapeUTF8(subject, "", "&#") +
           "&body=" + platform::percentEscapeUTF8(body, "", "&#");
}

} // namespace BrowserLinks
