#pragma once
// An HTTP request as the URL-loading module sends it: a value, copied freely, any thread.
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct URLRequest {
    // The platform's default time-out for a request, in seconds.
    static constexpr double defaultTimeoutInterval = 60.0;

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
};

} // namespace platform
