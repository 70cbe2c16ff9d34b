// A program that ends the way a test program or the application may: a worker thread has made
// the process's first https request and is still finishing while the main thread runs exit().
//
//   tls_exit_child URL [--main-init]
//
// The worker's thread-exit clean-up is held back until the main thread has begun the
// process-wide clean-up at exit (when OpenSSL has one), so that the two always meet. Prints
// "OpenSSL cleaned up at exit" when OpenSSL ran its clean-up at exit. Exit status 0 when the
// request got an answer.
#include "platform/foundation/CurlGlobal.h"
#include "platform/foundation/URLLoader.h"

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
bool gCleanupBegan = false;

// OpenSSL's clean-up at exit calls this first, before it frees the state every thread shares.
void cleanupBegins() {
    const char line[] = "OpenSSL cleaned up at exit\n";
    [[maybe_unused]] ssize_t n = ::write(2, line, sizeof line - 1);
    {
        std::lock_guard lock(gMutex);
        gCleanupBegan = true;
    }
    gChanged.notify_all();
}

// Destroyed as the worker thread ends, before the thread's OpenSSL state is torn down.
struct HoldThreadExit {
    ~HoldThreadExit() {
        std::unique_lock lock(gMutex);
        gChanged.wait_for(lock, std::chrono::milliseconds(500), [] { return gCleanupBegan; });
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    if (argc > 2 && std::strcmp(argv[2], "--main-init") == 0)
        platform::ensureCurlGlobalInit();
    std::atomic<int> answered{0};
    std::thread worker([&] {
        thread_local HoldThreadExit hold;
        (void)&hold;
        platform::URLRequest request(argv[1], 20);
        std::string error;
        const bool ok = platform::URLLoader::sendSynchronousRequest(request, nullptr, &error).has_value();
        if (!ok)
            std::fprintf(stderr, "request failed: %s\n", error.c_str());
        OPENSSL_atexit(cleanupBegins);
        answered = ok ? 1 : 2;
    });
    while (answered.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker.detach();
    return answered.load() == 1 ? 0 : 1;
}
