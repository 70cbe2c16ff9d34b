#pragma once
// Turns the Feed handed to the player into the stream address it plays, and the texts of the
// player's feed labels. Pure logic: the player screen calls resolveStreamAddress() each time it
// appears and shows what it answers.
//
// Resolution, in order:
//  1. A feed with a non-empty cid is completed from the directory service's feed-detail answer.
//  2. The address then comes, by the first rule that applies, from
//     - a "User" feed (cport "User"): chost itself, or, when chost's path extension (cut at "?") is
//       "m3u" or "pls", from that playlist;
//     - a bonus station (cport "ShoutCast"): the tune-in playlist at chost, read as PLS;
//     - a directory feed with chost, cport and cmount: "http://<chost>:<cport><cmount>" (the mount
//       carries its own "/", none is added);
//     - else the address stays as it was.
//
// Threads: main thread (the feed is a main-thread record). Loads are synchronous, through the
// injected `load` (normally &platform::URLLoader::sendSynchronousRequest, which keeps the window
// painting but takes no user input while it waits), each with the platform's default time-out.
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/XMLAttributes.h"

#include <optional>
#include <string>
#include <vector>

class Feed;

namespace FeedResolution {

// Sent with the PLS and tune-in requests: some station hosts answer only browsers.
extern const char* const playlistUserAgent;

struct Alert {
    std::string title;
    std::string message;
    std::string button;
    bool operator==(const Alert&) const = default;
};

// Shown when the feed-detail answer is not well-formed; resolution goes on with the fields as they
// stand.
Alert detailErrorAlert();

// The feed-detail request: "http://<host>/audio/?a=feed&feedId=<cid>&type=xml&key=<key>", the cid
// inserted as it stands (see directory/DirectoryService.h for host and key).
std::string feedDetailAddress(const Feed& feed);

// Applies one element start of the feed-detail answer to the feed. "feed", "county" and "relay"
// write all of their fields again (a missing attribute unsets its field, so the last occurrence
// wins); other names change nothing.
void applyFeedDetailElement(Feed& feed, const std::string& name, const platform::XMLAttributes& attributes);

// Reads a feed-detail answer into the feed. Answers false when it was not well-formed (the
// elements before the error have been applied).
bool parseFeedDetail(Feed& feed, std::string document);

// An address as the user typed or pasted it, made fit to load: every line-break character goes
// (LF, VT, FF, CR, NEL and the Unicode line and paragraph separators, wherever they stand), and
// so do the blanks before and after it (spaces, tabs and other white space). Blanks inside stay.
std::string cleanTypedAddress(const std::string& text);

// The path extension of the whole address (after the last "." of its last path component), cut at
// its first "?": "http://h/list.pls?x=1" gives "pls"; none gives the empty text.
std::string playlistExtension(const std::string& address);

// A playlist answer's lines: the bytes as they came (read as ASCII, bytes above 127 kept as they
// are), split at "\n" only, so a "\r" before it stays at the line's end.
std::vector<std::string> bodyLines(const std::string& body);

// An M3U answer's stream address: its last line that contains "http"; nothing when none does.
std::optional<std::string> m3uStreamAddress(const std::string& body);

struct PlsReading {
    // The text between the first and the second "=" (or the line's end) of the last entry named
    // File1 (not File10, File11, ...); nothing when there is none.
    std::optional<std::string> address;
    // Some line contained "File1" (with or without "=").
    bool sawFile1 = false;
};
PlsReading readPls(const std::string& body);

// "http://%@:%@%@" with host, port and mount.
std::string directoryStreamAddress(const std::string& host, const std::string& port,
                                   const std::string& mount);

// The player's feed labels; each is set only when its field is.
struct LabelTexts {
    std::optional<std::string> feedInfo;  // cdescr
    std::optional<std::string> genre;     // cgenre
    std::optional<std::string> listeners; // "<clisteners> LISTENERS"
    std::optional<std::string> bitrate;   // "<cbitrate> KBPS"
    bool operator==(const LabelTexts&) const = default;
};
LabelTexts labelTexts(const Feed& feed);

struct Resolution {
    std::string address;        // the new text of the address field
    std::optional<Alert> alert; // to show: the detail answer could not be read
    LabelTexts labels;          // from the completed feed
};

// The whole resolution (see the top of this file). currentAddress is the address field's text
// before this appearance; it is kept when no rule gives another one. May change the feed's fields
// (the detail, and cmount "pls" once a "User" feed's playlist was read).
Resolution resolveStreamAddress(Feed& feed, const std::string& currentAddress,
                                const platform::URLLoader::SynchronousLoad& load);

} // namespace FeedResolution
