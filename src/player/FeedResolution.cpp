/*
 * Implements the steps that turn a Feed into the address the player loads. The feed is first
 * completed by loading its detail XML, which FeedDetailHandler feeds into applyFeedDetailElement.
 * The address is then picked by the cport marker: M3U and PLS bodies are loaded through the
 * injected synchronous loader and read with bodyLines, m3uStreamAddress and readPls. The Feed
 * record is the shared state: detail parsing overwrites its fields, a read playlist sets its
 * cmount, and the labels are read from it after the detail step. Load failures are logged, not
 * thrown.
 */
#include "player/FeedResolution.h"

#include "core/Feed.h"
#include "directory/DirectoryService.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/XMLParser.h"
#include "platform/foundation/XMLParserDelegate.h"

#include <QString>

namespace FeedResolution {

const char* const playlistUserAgent = "Mozilla/5.0 (iPhone; U; CPU iPhone OS 3_0_1 like Mac OS X; en-us) "
                                      "AppleWebKit/528.18 (KHTML, like Gecko) "
                                      "Version/4.0 Mobile/7A400 Safari/528.16";

namespace {

// Holds the Feed by reference and lives only for one parseFeedDetail call, so the feed always
// outlives it.
class FeedDetailHandler : public platform::XMLParserDelegate {
public:
    explicit FeedDetailHandler(Feed& feed) : feed_(feed) {}
    void didStartElement(platform::XMLParser&, const std::string& name,
                         const platform::XMLAttributes& attributes) override {
        applyFeedDetailElement(feed_, name, attributes);
    }
    // Only logged here; the caller learns of the failure through parse()'s result.
    void parseErrorOccurred(platform::XMLParser&, const std::string& error) override {
        platform::log("Feed detail parse error: %s", error.c_str());
    }

private:
    Feed& feed_;
};

// An unset field never matches, so a feed without cport matches no marker.
bool isSetAndEqual(const std::optional<std::string>& field, const char* text) {
    return field && *field == text;
}

// Loads a playlist; nothing when no answer arrived.
std::optional<std::string> loadPlaylist(const std::string& address, bool browserAgent,
                                        const platform::URLLoader::SynchronousLoad& load,
                                        platform::URLResponse* response) {
    platform::URLRequest request(address);
    // Only the PLS and tune-in loads pass true; the M3U load goes out with the loader's own agent.
    if (browserAgent)
        request.setValueForHTTPHeaderField(playlistUserAgent, "User-Agent");
    std::string error;
    // response may be null for callers that ignore the status; the M3U caller passes one to check
    // for 200.
    std::optional<std::string> body = load(request, response, &error);
    if (!body)
        platform::log("Playlist not loaded: %s", error.c_str());
    return body;
}

} // namespace

Alert detailErrorAlert() {
    return {"Error loading content",
            "Could not connect. The URL might have changed or the servers are temporarily down. Please go "
            "back and "
            "refresh the list.",
            "OK"};
}

std::string feedDetailAddress(const Feed& feed) {
    return DirectoryService::feedDetailAddress(feed.cid());
}

void applyFeedDetailElement(Feed& feed, const std::string& name, const platform::XMLAttributes& attributes) {
    if (name == "feed") {
        feed.setCdescr(attributes.value("descr"));
        feed.setCid(attributes.value("id"));
        feed.setCstatus(attributes.value("status"));
        feed.setClisteners(attributes.value("listeners"));
        feed.setCgenre(attributes.value("genre"));
        feed.setCmount(attributes.value("mount"));
        feed.setCbitrate(attributes.value("bitrate"));
    } else if (name == "county") {
        feed.setClat(attributes.value("lat"));
        feed.setClon(attributes.value("lon"));
    } else if (name == "relay") {
        feed.setChost(attributes.value("host"));
        feed.setCport(attributes.value("port"));
    }
}

bool parseFeedDetail(Feed& feed, std::string document) {
    FeedDetailHandler handler(feed);
    platform::XMLParser parser(std::move(document));
    parser.setDelegate(&handler);
    return parser.parse();
}

std::string cleanTypedAddress(const std::string& text) {
    QString address = QString::fromStdString(text);
    address.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
    });
    return address.trimmed().toStdString();
}

std::string playlistExtension(const std::string& address) {
    std::string component = address;
    while (component.size() > 1 && component.back() == '/')
        component.pop_back();
    if (size_t slash = component.rfind('/'); slash != std::string::npos)
        component = component.substr(slash + 1);
    size_t dot = component.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = component.substr(dot + 1);
    return extension.substr(0, extension.find('?'));
}

// An empty body gives one empty line, and a body ending in "\n" gives a final empty line ("a\n"
// gives "a" and ""), so callers always get at least one element.
std::vector<std::string> bodyLines(const std::string& body) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = body.find('\n', start);
        lines.push_back(body.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> m3uStreamAddress(const std::string& body) {
    std::optional<std::string> address;
    for (const std::string& line : bodyLines(body))
        if (line.find("http") != std::string::npos)
            address = line;
    return address;
}

namespace {

// The name of a PLS entry (the text before its "="), without the blanks around it.
std::string plsEntryName(const std::string& line, size_t equals) {
    // " File1 \t=x" with equals at 8 gives "File1".
    size_t begin = 0;
    size_t end = equals;
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    return line.substr(begin, end - begin);
}

} // namespace

PlsReading readPls(const std::string& body) {
    PlsReading reading;
    for (const std::string& line : bodyLines(body)) {
        if (line.find("File1") == std::string::npos)
            continue;
        // Set before the "=" and name checks, so "File10=..." or a bare "File1" line still marks
        // the body as PLS even when no address is read.
        reading.sawFile1 = true;
        size_t first = line.find('=');
        if (first == std::string::npos)
            continue;
        // The first entry only: "File10", "File11", ... contain "File1" too, and a playlist of
        // ten or more entries would otherwise play one of those.
        if (plsEntryName(line, first) != "File1")
            continue;
        size_t second = line.find('=', first + 1);
        reading.address =
            line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    return reading;
}

std::string directoryStreamAddress(const std::string& host, const std::string& port,
                                   const std::string& mount) {
    return "http://" + host + ":" + port + mount;
}

LabelTexts labelTexts(const Feed& feed) {
    LabelTexts labels;
    labels.feedInfo = feed.cdescr();
    labels.genre = feed.cgenre();
    // The count is appended as it stands: a set but empty value gives " LISTENERS".
    if (feed.clisteners())
        labels.listeners = *feed.clisteners() + " LISTENERS";
    if (feed.cbitrate())
        labels.bitrate = *feed.cbitrate() + " KBPS";
    return labels;
}

Resolution resolveStreamAddress(Feed& feed, const std::string& currentAddress,
                                const platform::URLLoader::SynchronousLoad& load) {
    Resolution resolution;
    // Starting from currentAddress lets a feed that matches no rule, such as one with host and
    // port but no mount, keep the field's text.
    resolution.address = currentAddress;

    // A failed load is only logged and raises no alert; only a body that fails to parse gives
    // detailErrorAlert. In both cases resolution goes on with whatever fields the feed now holds.
    if (feed.cid() && !feed.cid()->empty()) {
        std::string error;
        std::optional<std::string> body =
            load(platform::URLRequest(feedDetailAddress(feed)), nullptr, &error);
        if (!body)
            platform::log("Feed detail not loaded: %s", error.c_str());
        else if (!parseFeedDetail(feed, std::move(*body)))
            resolution.alert = detailErrorAlert();
    }
    // Taken after the detail step so the labels show its values.
    resolution.labels = labelTexts(feed);

    // The markers are tested before the directory rule, so a "User" or "ShoutCast" feed that also
    // has a cmount, for example from the detail answer, is never built as host:port plus mount.
    if (feed.chost() && isSetAndEqual(feed.cport(), FeedSourceMarker::User)) {
        // A typed address: the playlist test and the loads see it without stray blanks.
        const std::string host = cleanTypedAddress(*feed.chost());
        const std::string extension = playlistExtension(host);
        // A failed load or a status other than 200 falls back to the cleaned address, but a 200
        // body without any "http" line leaves both currentAddress and cmount unchanged.
        if (extension == "m3u") {
            platform::URLResponse response;
            std::optional<std::string> body = loadPlaylist(host, false, load, &response);
            if (body && response.statusCode == 200) {
                if (std::optional<std::string> address = m3uStreamAddress(*body)) {
                    resolution.address = *address;
                    feed.setCmount("pls");
                }
            } else {
                resolution.address = host;
            }
        } else if (extension == "pls") {
            // Unlike M3U, a failed load reads as an empty body, so the address becomes empty
            // rather than the host; cmount becomes "pls" whenever any line mentioned File1.
            std::optional<std::string> body = loadPlaylist(host, true, load, nullptr);
            PlsReading reading = readPls(body.value_or(""));
            if (reading.sawFile1)
                feed.setCmount("pls");
            resolution.address = reading.address.value_or("");
        } else {
            resolution.address = host;
        }
    } else if (feed.chost() && isSetAndEqual(feed.cport(), FeedSourceMarker::ShoutCast)) {
        // The tune-in host is loaded without cleaning and cmount is left alone; with no readable
        // File1 entry the address becomes empty.
        std::optional<std::string> body = loadPlaylist(*feed.chost(), true, load, nullptr);
        resolution.address = readPls(body.value_or("")).address.value_or("");
    } else if (feed.chost() && feed.cport() && feed.cmount()) {
        resolution.address = directoryStreamAddress(*feed.chost(), *feed.cport(), *feed.cmount());
    }
    return resolution;
}

} // namespace FeedResolution
