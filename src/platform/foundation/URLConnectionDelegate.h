#pragma once
// Receives what an asynchronous URLConnection reports. All callbacks run on the main thread, in
// the order of the events, and each names its connection so one delegate can serve several.
//
// A callback may cancel or drop the connection it is given (also the last shared_ptr to it); the
// reference is not valid after that, and nothing more arrives for that connection.
#include "platform/foundation/URLResponse.h"

#include <string>

namespace platform {

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    // A redirect is followed (the connection always follows it): the address now asked for and the
    // answer that redirected.
    virtual void willSendRequest(URLConnection& connection, const std::string& newURL,
                                 const URLResponse& redirectResponse) {
        (void)connection, (void)newURL, (void)redirectResponse;
    }
    // The final answer's status and header fields, once, before its body bytes.
    virtual void didReceiveResponse(URLConnection& connection, const URLResponse& response) = 0;
    // The next piece of the body.
    virtual void didReceiveData(URLConnection& connection, const std::string& data) = 0;
    // The load ended without a complete answer (no connection, time-out, TLS failure, broken off).
    // Nothing follows.
    virtual void didFailWithError(URLConnection& connection, const std::string& error) = 0;
    // The whole answer has arrived. Nothing follows.
    virtual void connectionDidFinishLoading(URLConnection& connection) = 0;
};

} // namespace platform
