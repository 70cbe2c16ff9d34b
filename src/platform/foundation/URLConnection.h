#pragma once
// An asynchronous URL load that reports to a delegate on the main thread (see
// URLConnectionDelegate.h): a response, data pieces, then either finish or failure.
//
// The transfer runs on a worker thread of its own. Its time-out (the request's timeoutInterval)
// bounds the connection and each wait for more body bytes (a head trickled without end counts as
// none), not the whole load, so a long download that keeps receiving runs on; a load given up
// fails with the error "The server did not answer.". Redirects are followed (http and https only), TLS
// certificates are always verified, a request without "User-Agent" gets the program's own (same rules as
// URLLoader). A body that goes past the request's maximumBodyLength (after content decoding) ends in
// didFailWithError after the pieces that fitted; the delegate drops what it collected.
//
// Threads: create, cancel and destroy on the main thread only.
// Ownership: the caller owns the connection; the delegate is not owned and must outlive the
// connection or cancel it first. Destroying the connection cancels it.
#include "platform/foundation/URLRequest.h"

#include <memory>

namespace platform {

class URLConnectionDelegate;

class URLConnection {
public:
    // Starts loading at once. The delegate must not be null.
    static std::shared_ptr<URLConnection> start(const URLRequest& request, URLConnectionDelegate* delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Stops the load; the delegate hears nothing more from this connection, also of events that
    // were already on their way. Calling it again, or after the load ended, does nothing.
    void cancel();

    const URLRequest& request() const { return request_; }

    struct State; // shared with the worker thread and the queued deliveries

private:
    URLConnection(const URLRequest& request);
    URLRequest request_;
    std::shared_ptr<State> state_;
};

} // namespace platform
