/*
 * Runs one transfer on a detached worker thread and relays its events to the delegate as tasks
 * queued for the main thread. State is shared by the connection, the worker and every queued task,
 * so it outlives a dropped connection. Its owner and delegate pointers, touched only on the main
 * thread, are the switch that silences deliveries. Events come as redirects, one response and data
 * pieces, then at most one final finish or failure, which clears that switch.
 */
#include "platform/foundation/URLConnection.h"

#include "platform/foundation/CurlTransfer.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLConnectionDelegate.h"

#include <atomic>
#include <functional>
#include <thread>

namespace platform {

struct URLConnection::State {
    explicit State(const URLRequest& request) : transfer(request, detail::CurlTransfer::Timeout::Idle) {}
    detail::CurlTransfer transfer;
    // Main thread only: the connection and its delegate while deliveries are still wanted; both are
    // cleared by cancel, by destruction and after the last callback.
    URLConnection* owner = nullptr;
    URLConnectionDelegate* delegate = nullptr;
};

namespace {

// Queues one callback for the main thread; it is dropped if the connection has been cancelled,
// destroyed or has ended by then.
void deliver(const std::shared_ptr<URLConnection::State>& state,
             std::function<void(URLConnection&, URLConnectionDelegate&)> call, bool last = false) {
    dispatchMain([state, call = std::move(call), last] {
        // Checked when the task runs, not when it was queued, so events queued before a cancel are
        // dropped.
        if (!state->owner || !state->delegate)
            return;
        URLConnection& connection = *state->owner;
        URLConnectionDelegate& delegate = *state->delegate;
        if (last) {
            // Cleared before the call, since the final callback may destroy the connection and
            // nothing may be delivered after it.
            state->owner = nullptr;
            state->delegate = nullptr;
        }
        // After this the connection may be gone: nothing here touches it again.
        call(connection, delegate);
    });
}

} // namespace

URLConnection::URLConnection(const URLRequest& request) : request_(request) {}

std::shared_ptr<URLConnection> URLConnection::start(const URLRequest& request,
                                                    URLConnectionDelegate* delegate) {
    // Plain new because the constructor is private.
    std::shared_ptr<URLConnection> connection(new URLConnection(request));
    auto state = std::make_shared<State>(request);
    state->owner = connection.get();
    state->delegate = delegate;
    connection->state_ = state;

    // The worker captures only the state, never the connection, so the connection can be destroyed
    // while the transfer still runs.
    std::thread([state] {
        setCurrentThreadName("URL connection");
        detail::CurlTransfer::Callbacks callbacks;
        callbacks.willRedirect = [state](const std::string& newURL, const URLResponse& redirect) {
            deliver(state, [newURL, redirect](URLConnection& c, URLConnectionDelegate& d) {
                d.willSendRequest(c, newURL, redirect);
            });
        };
        callbacks.didReceiveResponse = [state](const URLResponse& response) {
            deliver(state, [response](URLConnection& c, URLConnectionDelegate& d) {
                d.didReceiveResponse(c, response);
            });
        };
        callbacks.didReceiveData = [state](const char* bytes, size_t length) {
            // The bytes are copied, since the delivery runs later on another thread.
            deliver(state, [data = std::string(bytes, length)](URLConnection& c, URLConnectionDelegate& d) {
                d.didReceiveData(c, data);
            });
        };
        detail::CurlTransfer::Result result = state->transfer.run(callbacks);
        // A cancelled transfer reports nothing, because cancel has already cleared owner and
        // delegate.
        if (result.cancelled)
            return;
        if (result.ok)
            deliver(
                state, [](URLConnection& c, URLConnectionDelegate& d) { d.connectionDidFinishLoading(c); },
                true);
        else
            deliver(
                state,
                [error = result.error](URLConnection& c, URLConnectionDelegate& d) {
                    d.didFailWithError(c, error);
                },
                true);
    }).detach();
    return connection;
}

URLConnection::~URLConnection() {
    cancel();
}

void URLConnection::cancel() {
    if (!state_)
        return;
    // Cleared first, on the main thread, so tasks already queued are dropped even before the
    // transfer stops.
    state_->owner = nullptr;
    state_->delegate = nullptr;
    state_->transfer.cancel();
}

} // namespace platform
