#pragma once
// What an address the tools page's web view is asked to load means to the player. The bundle
// pages talk to the player through addresses with private schemes: a page script sends "sleep",
// "alarm" and "hidead"; the user taps "safari", "rr" and "link" links. Only loads of the right
// kind are commands: a tapped "sleep" link is no command (it goes to the desktop's door, which
// refuses the program's own schemes), and a script that navigates to "rr://..." is left to the
// web view (which refuses it). Pure; any thread.
#include <string>

namespace player {

enum class ToolPageAction {
    Proceed,        // not a command: the web view goes on with the load itself
    Sleep,          // stop the stream
    Alarm,          // start the stream
    HideAds,        // hide the page's ads
    LoadInView,     // a tapped web link, loaded again as the view's own load (argument: the address)
    OpenInDesktop,  // a tapped link for the desktop (argument: the address; the desktop's door decides,
                    // asks the user first or refuses)
    OpenFeed,       // a tapped "rr://<id>" (argument: the feed id as the page wrote it)
    OpenStreamLink, // a tapped "link://<host...>" (argument: the stream's http address)
};

struct ToolPageCommand {
    ToolPageAction action = ToolPageAction::Proceed;
    std::string argument;
};

// tapped: the load is a click the user made on a link of the page (never a script's navigation).
ToolPageCommand toolPageCommand(const std::string& url, bool tapped);

} // namespace player
