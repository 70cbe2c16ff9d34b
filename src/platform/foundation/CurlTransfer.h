#pragma once
// The one place where the URL-loading module drives libcurl: time-outs, redirects, the default
// user agent and TLS verification are set here for synchronous loads and connections alike.
// Internal to the foundation library; screens use URLLoader and URLConnection.
//
// Threads: run() is called once, on a worker thread; cancel() may be called from any thread at any
// time, also before or after run(). The callbacks run on the thread that calls run().
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"

#include <atomic>
#include <functional>
#include <string>

typedef void CURLM;

namespace platform::detail {

// The user agent sent when a request names none.
extern const char* const defaultUserAgent;

// The error text of a load given up because the server did not answer in time. The other error
// texts say the cause in plain words as well ("Could not connect to the server.", ...), since
// screens show them as the reason a list could not be loaded.
extern const char* const kNoAnswer;

class CurlTransfer {
public:
    enum class Timeout {
        // timeoutInterval bounds the whole load, from start to the last byte.
        WholeLoad,
        // timeoutInterval bounds the connection and every wait for more body bytes (a long
        // download that keeps receiving runs on). Head bytes do not count: a server that trickles
        // a head without end is given up like a silent one.
        Idle,
    };

    struct Callbacks {
        // A redirect is followed: the address now asked for, and the answer that redirected.
        std::function<void(const std::string& newURL, const URLResponse& redirect)> willRedirect;
        // The final answer's status and head, once, before its first body bytes.
        std::function<void(const URLResponse&)> didReceiveResponse;
        std::function<void(const char* bytes, size_t length)> didReceiveData;
    };

    struct Result {
        bool ok = false;
        bool cancelled = false;
        bool timedOut = false; // the server did not answer in time (error is kNoAnswer)
        bool tooLarge = false; // the body went past the request's maximumBodyLength
        std::string error;     // readable text when !ok
        URLResponse response;
    };

    CurlTransfer(URLRequest request, Timeout timeout);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    Result run(const Callbacks& callbacks);
    // Ends a running transfer promptly (run() then answers cancelled) or keeps it from starting.
    void cancel();

private:
    URLRequest request_;
    Timeout timeout_;
    std::atomic<bool> cancelled_{false};
    CURLM* multi_ = nullptr; // made in the constructor, so cancel() can wake it from any thread
};

} // namespace platform::detail
