#pragma once
// What the browser does with a link the user tapped, and the texts it builds from addresses.
// Pure functions of their arguments and the settings of BrowserSites.h; any thread.
#include "core/Feed.h"

#include <memory>
#include <string>

namespace BrowserLinks {

// The extension of a whole address text as the browser compares it: the last path component's
// text after its last ".", cut before the first "?" ("http://h/a.pls?x=1" -> "pls";
// "http://h/list" -> ""). Like the path operation it stands for, it also reads the host of a bare
// "http://www.example.com" as a component.
std::string pathExtension(const std::string& address);

// The pieces of an address as the browser compares them (exact, case-sensitive).
struct Address {
    std::string text;   // the whole address
    std::string scheme; // before the first ":" (empty without one)
    std::string host;   // between "//" and the next "/", "?", "#" or ":" (empty without one)
};
Address parseAddress(const std::string& text);

enum class TapAction {
    OpenPlayer,      // a stream or playlist link: feedFromStreamLink() goes to a new player
    LoadInBrowser,   // an ordinary web link: through the address field
    MailPage,        // a "mailto" link: the page-sharing mail about the page on show
    OpenInBrowser,   // a "safari" link: desktopAddress goes to the desktop's web browser
    HandToDesktop,   // any other scheme: desktopAddress goes to the desktop unchanged
    Refuse,          // local content ("file", "data", "javascript", ...): never handed out
};
struct TapDecision {
    TapAction action;
    std::string desktopAddress; // OpenInBrowser and HandToDesktop
};
TapDecision decideTappedLink(const std::string& address);

// True for an http, https or vazor link that is a stream: not on an excluded host, and on the
// always-stream host, or with the extension "m3u" or "pls", or with the scheme "vazor".
bool isStreamLink(const Address& address);

// The feed a stream link opens in the player (source marker "User").
std::shared_ptr<Feed> feedFromStreamLink(const std::string& address);

// "mailto:?subject=...&body=..." about the page whose address is given.
std::string pageSharingMailAddress(const std::string& pageAddress);

} // namespace BrowserLinks
