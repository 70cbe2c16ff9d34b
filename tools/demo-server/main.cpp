// corvane-demo-server --port P [--audio-dir D]
// Serves live demo streams with changing titles on 127.0.0.1 until SIGINT or SIGTERM.
#include "DemoRoutes.h"

#include "support/fixture/FixtureServer.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The generated test audio sits in "testaudio" beside the build's "bin" folder.
std::string defaultAudioDir() {
    // readlink does not end the text with a NUL, so only the n bytes it reports are used, and one
    // byte is held back.
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // If the executable's path cannot be read, the folder is looked up relative to the working
    // directory.
    if (n <= 0) {
        return "testaudio";
    }
    std::string exe(path, static_cast<size_t>(n));
    // For example, /x/build/bin/corvane-demo-server gives binDir /x/build/bin and then
    // /x/build/testaudio.
    std::string binDir = exe.substr(0, exe.rfind('/'));
    return binDir.substr(0, binDir.rfind('/')) + "/testaudio";
}

int usage() {
    std::fprintf(stderr, "usage: corvane-demo-server --port P [--audio-dir D]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    long port = -1;
    std::string audioDir = defaultAudioDir();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            // Checking that end points at the NUL rejects text after the digits, such as "80x".
            if (*end != '\0' || port < 0 || port > 65535) {
                return usage();
            }
        } else if (arg == "--audio-dir" && i + 1 < argc) {
            audioDir = argv[++i];
        } else {
            return usage();
        }
    }
    // --port is required; 0 passes the checks.
    if (port < 0) {
        return usage();
    }

    // Block the stop signals in every thread; main waits for them below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created after this inherit the mask, so SIGINT and SIGTERM stay pending for sigwait
    // instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    fixture::FixtureServer::Options options;
    options.port = static_cast<uint16_t>(port);
    fixture::FixtureServer server(options);
    std::string error;
    if (!demo::addRoutes(server, audioDir, error)) {
        std::fprintf(stderr, "corvane-demo-server: %s\n", error.c_str());
        return 1;
    }
    if (!server.start()) {
        std::fprintf(stderr, "corvane-demo-server: %s\n", server.error().c_str());
        return 1;
    }
    // The actual port is printed after start, and the flush makes the line visible at once to a
    // program reading stdout through a pipe.
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);

    int signal = 0;
    // Blocks until either stop signal arrives, then stops the server before returning 0.
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
