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

void LoadCancellation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (detail::CurlTransfer* transfer : running_)
        transfer->cancel();
}

bool LoadCancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool LoadCancellation::add(detail::CurlTransfer* transfer) {
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return false;
    running_.push_back(transfer);
    return true;
}

void LoadCancellation::remove(detail::CurlTransfer* transfer) {
    std::lock_guard lock(mutex_);
    std::erase(running_, transfer);
}

namespace {

// Every synchronous load running, whoever started it: what the program's end cancels.
LoadCancellation& everyLoad() {
    static LoadCancellation* all = new LoadCancellation; // never destroyed: workers may outlive main
    return *all;
}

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

// A transfer made known to its cancellations (the owner's and the program's) while it runs.
class detail::LoadRegistration {
public:
    LoadRegistration(CurlTransfer& transfer, const std::shared_ptr<LoadCancellation>& owner)
        : transfer_(transfer), owner_(owner) {
        // Cancelled already: the transfer is cancelled before it starts and answers at once.
        if (!everyLoad().add(&transfer_))
            transfer_.cancel();
        if (owner_ && !owner_->add(&transfer_))
            transfer_.cancel();
    }
    ~LoadRegistration() {
        everyLoad().remove(&transfer_);
        if (owner_)
            owner_->remove(&transfer_);
    }
    static size_t running() {
        std::lock_guard lock(everyLoad().mutex_);
        return everyLoad().running_.size();
    }

private:
    CurlTransfer& transfer_;
    std::shared_ptr<LoadCancellation> owner_;
};

namespace {

detail::CurlTransfer::Result runCancellable(detail::CurlTransfer& transfer, const URLRequest& request,
                                            const detail::CurlTransfer::Callbacks& callbacks) {
    detail::LoadRegistration registration(transfer, request.cancellation);
    return transfer.run(callbacks);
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
        load->result = runCancellable(load->transfer, request, callbacks);
        dropBodyIfFailed(*load);
        return finish(*load, outResponse, outError);
    }

    QEventLoop loop;
    load->loop = &loop;
    std::thread([load, callbacks, request] {
        setCurrentThreadName("URL load");
        load->result = runCancellable(load->transfer, request, callbacks);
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
        // The user's input is dropped during the wait, but for the give-up key, which ends the
        // wait as if its time were up (the server has not answered). Input is not held back by
        // the loop, so that the key is seen when it is pressed.
        UserInputBlocker blocker([&loop] { loop.quit(); });
        loop.exec();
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

void URLLoader::cancelRunningLoads() {
    // Only the loads running now: the set stays open for loads started later.
    LoadCancellation& all = everyLoad();
    std::lock_guard lock(all.mutex_);
    for (detail::CurlTransfer* transfer : all.running_)
        transfer->cancel();
}

size_t URLLoader::runningLoadCount() {
    return detail::LoadRegistration::running();
}

} // namespace platform
