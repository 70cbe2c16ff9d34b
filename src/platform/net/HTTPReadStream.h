#pragma once
// An HTTP read stream on libcurl, for a live audio stream: one GET request whose response body
// is read in pieces as it arrives, with events delivered on the run loop of the thread that
// scheduled the stream.
//
// - The request line is "GET <path> HTTP/1.1" with exactly the header fields given (plus Host,
//   which HTTP/1.1 requires); no user agent, no Accept-Encoding.
// - Redirects are followed when setShouldAutoredirect(true); header fields and status are then
//   those of the final response.
// - Status and header fields are available from the first kEventHasBytesAvailable on.
// - A server that answers with the status line "ICY 200 OK" (a SHOUTcast-style server) gets
//   statusCode() 200 and no header fields; its whole answer, that status line and its head
//   lines included, is delivered as body bytes, exactly as received.
// - Time limits (setTimeLimits, off unless set): the stream fails as NoAnswer when the whole
//   head has not arrived within the first limit after open(), or when no byte has arrived for
//   the second while the reader waits for one. Time in which the reader leaves bytes unread, or
//   does not drive the stream at all, is not silence: the server is not being waited for then.
// - TLS ("https" addresses): the peer's certificate chain and host name are always verified,
//   against the system's trust store plus, when the setting "extraCAFile" (or the environment
//   variable CORVANE_EXTRA_CA_FILE) names a PEM file, the certificates in it.
//
// Threads: create, configure, open, read and close on one thread (the stream thread); events
// are delivered there from inside RunLoop::runInMode().
#include "platform/net/RunLoop.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::net {

// Event types (and bits of an event mask).
constexpr uint32_t kEventOpenCompleted = 1;
constexpr uint32_t kEventHasBytesAvailable = 2;
constexpr uint32_t kEventErrorOccurred = 8;
constexpr uint32_t kEventEndEncountered = 16;

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
// Response header fields; names compare without regard to case, as in HTTP.
using HeaderFields = std::map<std::string, std::string, CaseInsensitiveLess>;

// Why a stream failed, so that the listener can be told the cause.
enum class StreamFailure {
    None,
    Network,          // any other failure of the transfer
    TLSVerification,  // the server's certificate or host name did not verify
    TooManyRedirects, // more redirects than the stream follows
    RefusedRedirect,  // a redirect to an address that is not http or https
    CouldNotConnect,  // the connection was refused, or could not be made (TLS included)
    HostNotFound,     // the host name did not resolve
    NoAnswer,         // closed without answering, or a time limit passed (connection, head, next byte)
    ConnectionLost,   // the connection broke off: reset, closed early, a broken chunked body
    NotAnAnswer,      // what came is neither an HTTP nor an ICY answer
};

struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    std::string httpVersion = "HTTP/1.1";
    std::vector<std::pair<std::string, std::string>> headerFields;
};

class HTTPReadStream : public RunLoopSource {
public:
    using ClientCallback = void (*)(HTTPReadStream* stream, uint32_t eventType, void* clientInfo);

    // Answers nullptr when the request cannot be made (an address that is not http or https).
    static std::unique_ptr<HTTPReadStream> createForRequest(const HTTPRequest& request);

    ~HTTPReadStream() override;

    bool setShouldAutoredirect(bool follow);
    // Asks for TLS on an https address. Certificates and host names are verified whatever is asked.
    bool setTLSNegotiated();
    // Before open(): seconds within which the whole head must have arrived, and seconds without
    // a byte after which the stream gives up (0: no limit, the default).
    bool setTimeLimits(double headSeconds, double silenceSeconds);
    bool setClient(uint32_t eventMask, ClientCallback callback, void* clientInfo);
    void scheduleWithRunLoop(RunLoop& runLoop);
    void unscheduleFromRunLoop(RunLoop& runLoop);

    // Starts the request without waiting for the server; false when it cannot be started.
    bool open();
    bool hasBytesAvailable() const;
    // Copies up to maxLength bytes of the body: >0 bytes read, 0 nothing now or the end, -1 an error.
    long read(uint8_t* buffer, long maxLength);
    void close();

    int statusCode() const;          // 0 until the head has arrived
    HeaderFields allHeaderFields() const;
    std::optional<std::string> headerField(const std::string& name) const;
    std::string errorDescription() const; // readable text of the failure, empty without one
    StreamFailure failure() const;         // None until the stream has failed

    // RunLoopSource
    bool perform(double waitHint) override;
    void wait(double seconds) override;

    struct Impl;

private:
    explicit HTTPReadStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::net
