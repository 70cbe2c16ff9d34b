#include "platform/foundation/URLLoader.h"

#include "platform/foundation/CurlTransfer.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserInputBlocker.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace platform {

namespace {

// Shared between the waiting main thread and the worker; the worker may outlive the wait.
struct SyncLoad {
    explicit SyncLoad(const URLRequest& request)
        : transfer(request, detail::CurlTransfer::Timeout::WholeLoad) {}
    detail::CurlTransfer transfer;
    std::string body;                    // written by the worker before done is set
    detail::CurlTransfer::Result result; // likewise
    std::atomic<bool> done{false};
    QEventLoop* loop = nullptr; // main thread only; null once the waiter has returned
};

// A failed load keeps nothing of what arrived (an answer past its limit may be megabytes).
void dropBodyIfFailed(SyncLoad& load) {
    if (!load.result.ok)
        std::string().swap(load.body);
}

std::optional<std::string> finish(SyncLoad& load, URLResponse* outResponse, std::string* outError) {
    if (!load.result.ok) {
        if (outError)
            *outError = load.result.error;
        if (outResponse)
            *outResponse = URLResponse{};
        return std::nullopt;
    }
    if (outResponse)
        *outResponse = load.result.response;
    if (outError)
        outError->clear();
    return std::move(load.body);
}

} // namespace

std::optional<std::string> URLLoader::sendSynchronousRequest(const URLRequest& request,
                                                             URLResponse* outResponse,
                                                             std::string* outError) {
    auto load = std::make_shared<SyncLoad>(request);
    detail::CurlTransfer::Callbacks callbacks;
    callbacks.didReceiveResponse = [load](const URLResponse&) { load->body.clear(); };
    callbacks.didReceiveData = [load](const char* bytes, size_t length) { load->body.append(bytes, length); };

    if (!isMainThread()) {
        load->result = load->transfer.run(callbacks);
        dropBodyIfFailed(*load);
        return finish(*load, outResponse, outError);
    }

    QEventLoop loop;
    load->loop = &loop;
    std::thread([load, callbacks] {
        setCurrentThreadName("URL load");
        load->result = load->transfer.run(callbacks);
        dropBodyIfFailed(*load);
        load->done.store(true);
        dispatchMain([load] {
            if (load->loop)
                load->loop->quit();
        });
    }).detach();

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(static_cast<int>(std::max(1.0, std::ceil(request.timeoutInterval * 1000.0))));
    if (!load->done.load()) {
        // Input sent straight to a widget during the wait is dropped; the desktop's input, held
        // back by the loop, is dropped when the wait is over.
        UserInputBlocker blocker;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        load->loop = nullptr;
        UserInputBlocker::dropQueuedInput();
    }
    load->loop = nullptr;

    if (!load->done.load()) {
        // The worker finishes on its own (cancel wakes it at once); its result is dropped.
        load->transfer.cancel();
        if (outError)
            *outError = detail::kNoAnswer;
        if (outResponse)
            *outResponse = URLResponse{};
        return std::nullopt;
    }
    return finish(*load, outResponse, outError);
}

} // namespace platform
