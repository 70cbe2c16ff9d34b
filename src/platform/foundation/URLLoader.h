#pragma once
// Synchronous URL loads: the caller waits for the whole answer.
//
// Screens load small documents (directory lists, playlists, feed details) this way on the main
// thread, because they need the answer before they can show anything. So that a dead or slow server
// cannot hang the window, a load on the main thread runs the transfer on a worker thread and waits
// in a local event loop that excludes user input: the window keeps painting and timers and queued
// main-thread tasks keep running during the wait, but clicks and key presses made during the wait
// are dropped (UserInputBlocker.h): no user action re-enters the waiting screen, and none is
// carried out after the load on whatever the screen shows then. The trade-off: code that runs
// from a timer or a queued task during the wait (the level meters, engine notifications, connection
// callbacks) must not assume the screen has finished the step that is loading. The wait never lasts
// longer than the request's time-out; a transfer still running then is cancelled and abandoned.
//
// Called from other threads, a load simply blocks that thread.
//
// Redirects are followed (http and https only), TLS certificates are always verified, a request
// without "User-Agent" gets the program's own. An answer whose body (counted after content
// decoding) goes past the request's maximumBodyLength fails like a load without an answer, and
// nothing of it is kept. Nothing throws.
//
// Cancelling: a load started for an owner that can go away (a screen) carries the owner's
// LoadCancellation in its request; cancelling it ends those loads at once and makes later ones
// with it fail without starting. When the program ends, cancelRunningLoads() ends every load
// still running on any thread, so that no worker holds the end up for a server that never
// answers.
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace detail {
class CurlTransfer;
class LoadRegistration;
} // namespace detail

// Shared by the loads of one owner; any thread.
class LoadCancellation {
public:
    // Ends the loads running with this cancellation; later ones fail at once ("cancelled").
    void cancel();
    bool isCancelled() const;

private:
    friend class URLLoader;
    friend class detail::LoadRegistration;
    // False when already cancelled (the transfer is then not started).
    bool add(detail::CurlTransfer* transfer);
    void remove(detail::CurlTransfer* transfer);

    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<detail::CurlTransfer*> running_;
};

class URLLoader {
public:
    // The shape of sendSynchronousRequest, for code that takes its loads injected (tests pass a
    // fake; everyone else passes &URLLoader::sendSynchronousRequest).
    using SynchronousLoad =
        std::function<std::optional<std::string>(const URLRequest&, URLResponse*, std::string*)>;

    // Loads the request. Answers the body bytes of the server's answer, whatever its status (an
    // error page is a body too), and fills *outResponse with the status and header fields. Answers
    // std::nullopt when no answer arrived (no connection, time-out, TLS failure, bad address) and
    // puts a readable reason in *outError ("The server did not answer." after the time-out). Either
    // out pointer may be null. The request's timeoutInterval bounds the whole load.
    static std::optional<std::string> sendSynchronousRequest(const URLRequest& request,
                                                             URLResponse* outResponse = nullptr,
                                                             std::string* outError = nullptr);

    // Ends every synchronous load running at this moment, on any thread (they answer
    // "The load was cancelled."). Called as the program ends; loads started later run as usual.
    static void cancelRunningLoads();
    // Synchronous loads running at this moment (tests).
    static size_t runningLoadCount();
};

} // namespace platform
