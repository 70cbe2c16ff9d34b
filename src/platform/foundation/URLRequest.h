#pragma once
// An HTTP request as the URL-loading module sends it: a value, copied freely, any thread.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class LoadCancellation;

struct URLRequest {
    // The platform's default time-out for a request, in seconds.
    static constexpr double defaultTimeoutInterval = 60.0;

    // Size limits for the body of an answer, counted after content decoding (gzip, deflate, ...),
    // so that a small compressed answer cannot unpack into gigabytes.
    // Documents: directory and station lists, near-me JSON, music search, feed details, playlists.
    static constexpr size_t documentBodyLimit = size_t(4) << 20;
    // Images: artwork, map tiles, a picture saved from a page.
    static constexpr size_t imageBodyLimit = size_t(16) << 20;

    URLRequest() = default;
    explicit URLRequest(std::string address, double timeout = defaultTimeoutInterval)
        : url(std::move(address)), timeoutInterval(timeout) {}

    // Sets (or replaces, matched without regard to case) one header field.
    void setValueForHTTPHeaderField(const std::string& value, const std::string& field);

    std::string url;
    std::string httpMethod = "GET";
    // Extra header fields in the order they are sent. Without a "User-Agent" field the loader sends
    // its own default one.
    std::vector<std::pair<std::string, std::string>> headerFields;
    // Seconds. For a synchronous load the whole load's limit; for a connection the longest wait
    // for the connection or for the next bytes (see URLLoader.h and URLConnection.h).
    double timeoutInterval = defaultTimeoutInterval;
    // Stream servers of the SHOUTcast kind answer "ICY 200 OK" instead of an HTTP status line.
    // When set, such an answer is read as HTTP/1.0 would be: its status and head lines make the
    // response, the bytes after the empty line are the body. Otherwise it is refused.
    bool acceptsICYResponse = false;
    // The most body bytes (after content decoding) the load takes; a longer answer fails as a load
    // without an answer does, and what arrived of it is dropped. 0: no limit, for a caller that
    // counts and bounds what it receives itself (a recording).
    size_t maximumBodyLength = documentBodyLimit;
    // Loads made for one owner (a screen's map tiles, its artwork) share one cancellation, so the
    // owner can end them all when it goes (see URLLoader.h). None: only the program's end cancels.
    std::shared_ptr<LoadCancellation> cancellation;
};

} // namespace platform
