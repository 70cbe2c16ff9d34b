#pragma once
// What the player's own actions (recording, favourites, sharing, skins) compute without a view:
// texts, addresses and names. Pure functions unless noted; any thread.
//
// Outside addresses are settings whose defaults are the maker's pages on the reserved ".example"
// domain until real ones are configured (same scheme as directory/OutsideLinks.h); store links
// carry the affiliate token.
#include "core/StoreStatement.h"
#include "platform/ui/dialogs/ActivitySheet.h"

#include <QDateTime>
#include <optional>
#include <string>

class Feed;

namespace player {

// ---- outside addresses (settings; thread-safe) ----
std::string makerDomain();          // "www.quillfen.example"
std::string makerSite();            // "http://" + makerDomain()
std::string chatPage();             // the listeners' chat page on the maker's second site
std::string vellumStorePage();      // store page of the maker's radio application, mt=8 and the token
std::string freeEditionStorePage(); // store page of this program's free edition, mt=8 and the token
std::string microblogHost();        // host of the microblog service
std::string microblogAccount();     // this program's account name there (without "@")

// ---- recording ----
inline constexpr double kRecordingTimeoutSeconds = 45.0;
// The most bytes one recording keeps: it lives in memory and is stored as one value, so it is
// stopped and saved there, far below what the store could take at all (1 GB). 100 MiB hold
// about 1 h 50 min at 128 kbit/s. The setting "recordingLimitBytes" changes it (tests).
inline constexpr size_t kRecordingLimitBytes = size_t(100) << 20;
size_t recordingLimitBytes();
inline constexpr const char* kRecordingMailSubject = "Corvane Recording";
inline constexpr const char* kRecordingMimeType = "audio/mpeg";
inline constexpr const char* kRecordingFileName = "Corvane.mp3";
inline constexpr const char* kPlaybackFileName = "Recording.mp3";
std::string recordingMailBody();
// Date and time in the medium styles of the user's locale (en_US "Mar 4, 2026, 5:06:07 PM").
std::string mediumDateTime(const QDateTime& when);
// The name a new recording gets: the typed name, or the date and time when none is typed.
std::string recordingName(const std::string& typed, const QDateTime& now);
// What the user is told when a recording could not be stored as the program ended: it is lost,
// why, and which file; never that trying again could help, since nothing keeps it any more.
std::string recordingLostMessage(const std::string& name, const store::Failure& failure);
// Whether the recording download can be made for that address (an http or https URL with a host).
bool isRecordableAddress(const std::string& urlText);

// ---- sharing ----
// chost when it is set and cport is "ShoutCast" or cmount is "pls"; else the URL text.
std::string stationLink(const Feed& feed, const std::string& urlText);
// A query value escaped as UTF-8 with every reserved character escaped too, so the text cannot
// end the value or the address ("&", "#", "=", "+", "?" ...).
std::string escapeQueryValue(const std::string& text);
std::string shareMailAddress(const std::string& stationLink);
std::string microblogAddress(const std::string& cdescr);
std::string clipboardText(const std::string& cdescr);
// "#NowPlaying <name>" (stored as "shareText").
std::string shareText(const std::string& cdescr);
std::string instructionsMessage();

// The five activity items. placeholderItem(n) answers the placeholder for the raised counter n
// (0 and 1..4 as the counter steps); activityItem answers item `counter` (0..4) for `type`.
platform::ui::ActivityItem placeholderItem(int counter);
platform::ui::ActivityItem activityItem(platform::ui::ActivityType type, int counter,
                                        const std::string& cdescr, const std::string& urlText,
                                        const std::string& storedShareText);

// ---- skins ----
// The default skin of the device: "corvaneipad.png", "graybg-568h.png" (phone taller than 480
// points) or "graybg.png".
std::string defaultSkinImage(bool pad, double screenHeight);

} // namespace player
