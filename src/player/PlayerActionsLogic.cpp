/*
 * Computes the texts, addresses and names behind the player's recording, sharing and skin actions
 * without touching a view. Each outside address is read from a user setting with a built-in
 * fallback through setting(), so nothing is cached and a changed setting applies on the next call.
 * makerSite builds on makerDomain, and the mail bodies, microblog text, clipboard text and
 * instructions embed one of them, so changing the domain setting changes every such text. Store
 * pages pass through withStoreQuery, which adds "mt=8" and the affiliate token. The activity
 * functions answer share-sheet items one counter step at a time.
 */
#include "player/PlayerActionsLogic.h"

#include "core/Feed.h"
#include "directory/OutsideLinks.h"
#include "platform/foundation/DateFormatting.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/foundation/UserDefaults.h"

#include <QUrl>

namespace player {

namespace {
std::string setting(const char* key, const char* fallback) {
    return platform::UserDefaults::standard().stringWithDefault(key, fallback);
}
std::string withStoreQuery(const std::string& page) {
    const char separator = page.find('?') == std::string::npos ? '?' : '&';
    return OutsideLinks::withAffiliateToken(page + separator + "mt=8");
}
} // namespace

std::string makerDomain() {
    return setting("makerDomain", "www.quillfen.example");
}
std::string makerSite() {
    return "http://" + makerDomain();
}
std::string chatPage() {
    return setting("chatPageAddress", "http://www.scannerchat.example/chat/");
}
std::string vellumStorePage() {
    return withStoreQuery(setting("vellumStorePageAddress", "https://apps.store.example/app/vellum-radio/id100000003"));
}
std::string freeEditionStorePage() {
    return withStoreQuery(setting("freeEditionStorePageAddress", "https://apps.store.example/app/corvane-free/id100000004"));
}
std::string microblogHost() {
    return setting("microblogHost", "microblog.example");
}
std::string microblogAccount() {
    return setting("microblogAccount", "CorvaneApp");
}

std::string recordingMailBody() {
    return "Recording from the Corvane iPhone app by Quillfen (" + makerSite() + ")";
}

std::string mediumDateTime(const QDateTime& when) {
    return platform::mediumDateTime(when);
}

size_t recordingLimitBytes() {
    const long long configured = platform::UserDefaults::standard().integerForKey("recordingLimitBytes");
    // The configured value is used only when it is positive and below the built-in cap. The
    // positive check comes before the size_t cast, so a negative value never wraps. For example,
    // 1048576 gives 1 MiB, while 0, -5 or 200 MiB all give 100 MiB.
    return configured > 0 && size_t(configured) < kRecordingLimitBytes ? size_t(configured) : kRecordingLimitBytes;
}

std::string recordingName(const std::string& typed, const QDateTime& now) {
    // An empty typed name falls back to the current date and time in the locale's medium style.
    return typed.empty() ? mediumDateTime(now) : typed;
}

std::string recordingLostMessage(const std::string& name, const store::Failure& failure) {
    using Kind = store::Failure::Kind;
    std::string cause;
    switch (failure.kind) {
    case Kind::Busy:
        cause = "another program was using the file";
        break;
    case Kind::Full:
        cause = "the disk is full";
        break;
    case Kind::ReadOnly:
        cause = "the file or its folder is read-only";
        break;
    case Kind::Damaged:
        cause = "the file is damaged";
        break;
    case Kind::Foreign:
        cause = "the file does not hold the tables Corvane uses";
        break;
    case Kind::TooBig:
        cause = "the recording is too large for the file";
        break;
    case Kind::None:
    case Kind::Other:
        // None and Other have no fixed wording, so the store's own detail text is quoted instead.
        cause = "SQLite reported \"" + failure.detail + "\"";
        break;
    }
    // An empty file name is replaced by a generic phrase, so the message never says "stored in
    // as".
    const std::string file = failure.file.empty() ? std::string("the recordings file") : failure.file;
    return "The recording \"" + name + "\" could not be stored in " + file + " as Corvane closed (" + cause +
           "), so it is lost.";
}

bool isRecordableAddress(const std::string& urlText) {
    const QUrl url(QString::fromStdString(urlText), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

std::string stationLink(const Feed& feed, const std::string& urlText) {
    // Comparing against an optional means a missing cport or cmount never matches. The host is
    // used only when chost is set and one of the two conditions holds.
    if (feed.chost() && (feed.cport() == std::optional<std::string>("ShoutCast") ||
                         feed.cmount() == std::optional<std::string>("pls")))
        return *feed.chost();
    return urlText;
}

std::string escapeQueryValue(const std::string& text) {
    // The reserved characters are passed as extra characters to escape, so "a&b=c" comes out as
    // "a%26b%3Dc" and cannot split the query.
    return platform::percentEscapeUTF8(text, {}, "!#$&'()*+,/:;=?@[]");
}

std::string shareMailAddress(const std::string& link) {
    const std::string body = link +
                             "<br><br>To open this link on your desktop computer, open iTunes and press Ctrl+U or "
                             "Command+U, and paste the above URL.<br><br>Sent using my radio app from " +
                             makerSite();
    // Subject and body are escaped separately. The body's "<br>" tags stay as text inside the body
    // value.
    return "mailto:?subject=" + escapeQueryValue("Listen to this feed") + "&body=" + escapeQueryValue(body);
}

std::string microblogAddress(const std::string& cdescr) {
    const std::string text = "#NowPlaying \"" + cdescr + "\" @ " + makerDomain();
    return "https://" + microblogHost() + "/intent/tweet?text=" + escapeQueryValue(text);
}

std::string clipboardText(const std::string& cdescr) {
    return "I'm listening to \"" + cdescr + "\" @ " + makerDomain();
}

std::string shareText(const std::string& cdescr) {
    return "#NowPlaying " + cdescr;
}

std::string instructionsMessage() {
    return "Go to " + makerDomain() +
           "/skins to download new skins or create your own. To stop a feed from playing in the background, tap "
           "the blue square icon. If you are having trouble with a feed, tap on Background Mode to open the feed "
           "in Safari.";
}

platform::ui::ActivityItem placeholderItem(int counter) {
    using platform::ui::ActivityItem;
    // Counter 2 answers a URL placeholder and counter 3 an image; every other counter answers
    // text.
    switch (counter) {
    case 2:
        return ActivityItem::url({});
    case 3:
        return ActivityItem::image();
    default:
        return ActivityItem::text({});
    }
}

platform::ui::ActivityItem activityItem(platform::ui::ActivityType type, int counter, const std::string& cdescr,
                                        const std::string& urlText, const std::string& storedShareText) {
    using platform::ui::ActivityItem;
    using platform::ui::ActivityType;
    // Mail gets its own message: a greeting at 0, the station name at 1, an empty text at 2, and
    // the link with desktop instructions at 3. Any other counter gives nothing.
    if (type == ActivityType::Mail) {
        switch (counter) {
        case 0:
            return ActivityItem::text("Hi!\r\n\r\nCheck out this station:");
        case 1:
            return ActivityItem::text(cdescr);
        case 2:
            return ActivityItem::text({});
        case 3:
            return ActivityItem::text(urlText +
                                      "\r\n\r\nTo open this link on your computer, open iTunes and press Ctrl+U or "
                                      "Command+U, and paste the above URL.\r\n\r\nSent using my Corvane app from " +
                                      makerSite());
        default:
            return ActivityItem::none();
        }
    }
    // Other types get the stored share text at 1 and the free edition's store page at 2. At 4 they
    // get a credit to the microblog account, but only for Twitter. Counters 0 and 3 give nothing.
    switch (counter) {
    case 1:
        return ActivityItem::text(storedShareText);
    case 2:
        return ActivityItem::url(freeEditionStorePage());
    case 4:
        return type == ActivityType::PostToTwitter ? ActivityItem::text("via @" + microblogAccount())
                                                   : ActivityItem::none();
    default:
        return ActivityItem::none();
    }
}

std::string defaultSkinImage(bool pad, double screenHeight) {
    if (pad)
        return "corvaneipad.png";
    // Only phones taller than 480 points get the taller background; exactly 480 keeps the short
    // one.
    return screenHeight > 480 ? "graybg-568h.png" : "graybg.png";
}

} // namespace player
