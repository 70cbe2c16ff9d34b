// corvane-play URL [--seconds N] [--output pulse|null|wav:FILE] [--stop-when-playing]
//
// Plays one stream address through the engine, with no screen, and prints one line per event
// with the seconds since start:
//   0.084 state Playing
//   2.512 metadata StreamTitle='A - B';
//   0.020 alert File Error: Unable to configure network read stream.
// then the figures:
//   first-audio-ms N   start() to the queue reporting that output has begun (-1: never)
//   cpu-ms N           user + system CPU time of the whole process
//   max-rss-kb N       largest resident set
//   held-seconds-at-start S   audio queued when output was first started (-1: never)
//   largest-packet-bytes N    the largest packet the engine queued
//   buffer-capacity-bytes N   bytes each queue buffer holds
// --stop-when-playing stops as soon as output has begun (for start-latency measurements).
// Exit status: 0 when the stream played, 1 when it never did (the engine failed or the
// stream ended first), 2 on a usage error.
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point gStart = Clock::now();
std::mutex gOutputMutex;
int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gSignalPipe[1], &byte, 1);
}

double secondsSinceStart() {
    return std::chrono::duration<double>(Clock::now() - gStart).count();
}

void printEvent(const std::string& what) {
    std::lock_guard<std::mutex> guard(gOutputMutex);
    std::printf("%.3f %s\n", secondsSinceStart(), what.c_str());
    std::fflush(stdout);
}

const char* stateName(int state) {
    static const char* names[] = {
        "Idle",    "StartingThread", "WaitingForData", "FlushingEnd", "WaitingForQueueStart",
        "Playing", "Buffering",      "Stopping",       "Stopped",     "Paused"};
    return state >= 0 && state <= 9 ? names[state] : "Unknown";
}

int usage() {
    std::fprintf(
        stderr,
        "usage: corvane-play URL [--seconds N] [--output pulse|null|wav:FILE] [--stop-when-playing]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string url;
    double seconds = 0; // 0: until the stream ends or the program is interrupted
    std::string output;
    bool stopWhenPlaying = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "--stop-when-playing") {
            stopWhenPlaying = true;
        } else if (!arg.empty() && arg[0] != '-' && url.empty()) {
            url = arg;
        } else {
            return usage();
        }
    }
    if (url.empty())
        return usage();
    if (!output.empty())
        setenv("CORVANE_AUDIO_OUTPUT", output.c_str(), 1); // read when the audio queue is created

    QCoreApplication app(argc, argv);
    platform::setCurrentThreadName("Main Thread");
    if (pipe(gSignalPipe) != 0)
        return 2;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    auto engine = StreamEngine::initWithURL(url);
    double firstAudio = -1;
    int lastPrinted = -1;
    double startedAt = 0;
    int observer = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(&observer, SEStatusChangedNotification, engine.get(),
                       [&](const platform::Notification&) {
                           const int state = engine->state();
                           if (state == StreamerStatePlaying && firstAudio < 0) {
                               firstAudio = secondsSinceStart() - startedAt;
                           }
                           // Posts queued from other threads may run when the state has moved on: print each
                           // state once.
                           if (state != lastPrinted)
                               printEvent(std::string("state ") + stateName(state));
                           lastPrinted = state;
                           if ((stopWhenPlaying && firstAudio >= 0) || state == StreamerStateIdle)
                               QCoreApplication::quit();
                       });
    // Runs on the stream thread with the engine's lock held: print and return.
    center.addObserver(
        &observer, SEUpdateMetadataNotification, engine.get(),
        [](const platform::Notification& n) { printEvent("metadata " + n.value("metadata")); });
    center.addObserver(&observer, SEPresentAlertWithTitleNotification, engine.get(),
                       [](const platform::Notification& n) {
                           printEvent("alert " + n.value("title") + ": " + n.value("message"));
                       });

    // A real event loop that sleeps until there is something to do, so that the CPU and wake-up
    // figures are the engine's own: one timer for the end, and the signals through a pipe.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &app, &QCoreApplication::quit);
    if (seconds > 0)
        deadline.start(static_cast<int>(seconds * 1000));
    QSocketNotifier interrupted(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupted, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    startedAt = secondsSinceStart();
    engine->start();
    app.exec();
    engine->stop();
    platform::runMainLoopFor(0.05); // the queued status posts
    center.removeObserver(&observer);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
    std::printf("first-audio-ms %ld\n", firstAudio < 0 ? -1L : static_cast<long>(firstAudio * 1000.0 + 0.5));
    std::printf("cpu-ms %ld\n", cpuMs);
    std::printf("max-rss-kb %ld\n", usage.ru_maxrss);
    const StreamEngine::BufferFigures figures = engine->bufferFigures();
    std::printf("held-seconds-at-start %.2f\n", figures.heldSecondsAtStart);
    std::printf("largest-packet-bytes %u\n", figures.largestPacket);
    std::printf("buffer-capacity-bytes %u\n", figures.bufferCapacity);
    return firstAudio >= 0 ? 0 : 1;
}
