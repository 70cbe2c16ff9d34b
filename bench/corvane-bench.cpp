// Engine start-up and cost figures, measured with corvane-play against streams served on
// 127.0.0.1 by the fixture server. For a 16 kbit/s MP3, a 128 kbit/s MP3 and a 64 kbit/s AAC
// stream, each with a burst on connect and without one:
//   - start -> first audio (median of N runs with a burst, of up to 3 without);
//   - seconds of audio the queue held when output started;
//   - the largest packet queued against the capacity of a queue buffer.
// Then CPU time and largest resident set over 10 s of the 128 kbit/s stream into the null sink,
// and the same start and CPU figures for mpv --ao=null, when mpv is installed.
// Prints figures; asserts nothing.
#include "support/fixture/FixtureServer.h"
#include "support/fixture/IcyStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Every field starts at -1, which stays when a figure is missing from the output: figure returns
// -1 and long(-1) is still -1. median drops these -1 entries.
struct PlayFigures {
    long firstAudioMs = -1;
    long cpuMs = -1;
    long maxRssKb = -1;
    double heldSeconds = -1;
    long largestPacket = -1;
    long bufferCapacity = -1;
};

// readlink does not add a terminating zero, so one byte of the buffer is kept free for it. If the
// link cannot be read, "." is returned and corvane-play is then looked up in the working
// directory.
std::string programDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

// The leading "\n" means the name must start a line, so a name that ends another name does not
// match. The +2 skips the newline and the space: for "\ncpu-ms 42\n", at is 0 and the name is 6
// long, so atof reads from index 8 and gets 42. Only the first match counts, and a missing name
// gives -1.
double figure(const std::string& output, const std::string& name) {
    const size_t at = output.find("\n" + name + " ");
    if (at == std::string::npos)
        return -1;
    return std::atof(output.c_str() + at + name.size() + 2);
}

// The URL is single-quoted for the shell. Standard error is discarded, so only lines on standard
// output are searched for figures.
PlayFigures runCorvanePlay(const std::string& url, const std::string& extra) {
    const std::string command =
        programDir() + "/corvane-play '" + url + "' --output null " + extra + " 2>/dev/null";
    // Seeding the text with a newline lets a figure on the very first line match figure's "\n"
    // search. If popen fails, the text stays "\n" and every figure is -1.
    std::string output = "\n";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        // A line longer than the buffer is read in pieces, but appending each piece keeps the text
        // whole.
        while (std::fgets(line, sizeof(line), pipe))
            output += line;
        pclose(pipe);
    }
    PlayFigures f;
    f.firstAudioMs = long(figure(output, "first-audio-ms"));
    f.cpuMs = long(figure(output, "cpu-ms"));
    f.maxRssKb = long(figure(output, "max-rss-kb"));
    f.heldSeconds = figure(output, "held-seconds-at-start");
    f.largestPacket = long(figure(output, "largest-packet-bytes"));
    f.bufferCapacity = long(figure(output, "buffer-capacity-bytes"));
    return f;
}

bool haveMpv() {
    // The shell's command -v exits with 0 only when mpv is found on the PATH.
    return std::system("command -v mpv >/dev/null 2>&1") == 0;
}

// mpv: first audio is when it reports that its audio output has been opened.
PlayFigures runMpv(const std::string& url, double seconds, bool stopAtAudio) {
    PlayFigures figures;
    rusage before{};
    // RUSAGE_CHILDREN adds up every child that has been waited for, including earlier corvane-play
    // and mpv runs. Taking a reading before and one after leaves only this run's CPU time.
    getrusage(RUSAGE_CHILDREN, &before);
    const std::string command =
        "mpv --no-config --ao=null --no-video --really-quiet=no --msg-level=all=info --length=" +
        std::to_string(seconds) + " '" + url + "' 2>&1";
    // The clock starts just before popen, so the start figure includes starting the shell and mpv.
    const auto start = Clock::now();
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof(line), pipe)) {
            // Only the first "AO: [null]" line sets the time. After a break, pclose still waits
            // for the child to exit, so the CPU figure covers the whole process.
            if (figures.firstAudioMs < 0 && std::strstr(line, "AO: [null]")) {
                figures.firstAudioMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                if (stopAtAudio)
                    break;
            }
        }
        pclose(pipe);
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    // Microseconds are truncated to whole milliseconds.
    auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000L; };
    figures.cpuMs = ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
    figures.maxRssKb = after.ru_maxrss;
    return figures;
}

// Failed runs (-1) are dropped, and -1 comes back only if none are left. With an even count this
// gives the upper middle value: {30,10,20,40} sorts to {10,20,30,40}, and index 2 gives 30.
long median(std::vector<long> values) {
    values.erase(std::remove(values.begin(), values.end(), -1L), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = 10;
    // A non-numeric argument gives 0 from atoi, which is raised to 1.
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));
    const std::string dir = CORVANE_TEST_AUDIO_DIR;
    struct Stream {
        const char* label;
        const char* file;
        const char* contentType;
        std::shared_ptr<const std::string> audio;
    };
    std::vector<Stream> streams = {{"16k MP3", "tone16k.mp3", "audio/mpeg", nullptr},
                                   {"128k MP3", "tone128.mp3", "audio/mpeg", nullptr},
                                   {"64k AAC", "tone64.aac", "audio/aac", nullptr}};
    for (Stream& s : streams) {
        // A missing file ends the program with 1 before any server starts.
        s.audio = fixture::loadFile(dir + "/" + s.file);
        if (!s.audio) {
            std::fprintf(stderr, "test audio missing in %s (build the corvane_test_audio target)\n", dir.c_str());
            return 1;
        }
    }

    fixture::FixtureServer server;
    // Each stream gets two routes: /s<i>b with a 4 s burst and /s<i>n with none. i follows the
    // order of streams, so /s0 is the 16k MP3 and /s1 is the 128k MP3.
    for (size_t i = 0; i < streams.size(); ++i) {
        for (const bool burst : {true, false}) {
            fixture::IcyStreamOptions o;
            o.audio = streams[i].audio;
            o.contentType = streams[i].contentType;
            o.form = fixture::IcyStreamOptions::Form::Icy;
            o.burstSeconds = burst ? 4 : 0;
            o.titles = {"Bench - Stream"};
            server.route("/s" + std::to_string(i) + (burst ? "b" : "n"), fixture::icyStream(o));
        }
    }
    if (!server.start()) {
        std::fprintf(stderr, "fixture server: %s\n", server.error().c_str());
        return 1;
    }

    std::printf("corvane (median of %d runs with a burst, %d without)\n", runs, std::min(runs, 3));
    std::printf("  %-9s %-8s %10s %12s %14s %10s\n", "stream", "burst", "first-ms", "held-s", "largest-pkt",
                "capacity");
    for (size_t i = 0; i < streams.size(); ++i) {
        for (const bool burst : {true, false}) {
            const std::string url = server.url("/s" + std::to_string(i) + (burst ? "b" : "n"));
            std::vector<long> starts;
            PlayFigures last;
            // Routes with a burst get runs runs, and those without get at most 3.
            for (int r = 0; r < (burst ? runs : std::min(runs, 3)); ++r) {
                // Only the start figure is kept from every run. The held, largest-packet and
                // capacity columns come from the last run alone.
                last = runCorvanePlay(url, "--stop-when-playing --seconds 30");
                starts.push_back(last.firstAudioMs);
            }
            std::printf("  %-9s %-8s %10ld %12.2f %14ld %10ld\n", streams[i].label, burst ? "4 s" : "none",
                        median(starts), last.heldSeconds, last.largestPacket, last.bufferCapacity);
        }
    }
    // /s1b is the 128k MP3 with a burst, and /s0n is the 16k MP3 without one.
    const std::string burstUrl = server.url("/s1b");
    const std::string scannerUrl = server.url("/s0n");
    // Without --stop-when-playing, the player runs the full 10 s, so the CPU and memory figures
    // cover steady playback.
    const PlayFigures ten = runCorvanePlay(burstUrl, "--seconds 10");
    std::printf("  10 s of 128k MP3 to the null sink: cpu-ms %ld, max-rss-kb %ld\n", ten.cpuMs, ten.maxRssKb);

    // Without mpv, the corvane figures alone are printed and the exit status is still 0.
    if (!haveMpv()) {
        std::printf("mpv not installed\n");
        return 0;
    }
    std::printf("mpv --ao=null (%d runs)\n", runs);
    std::vector<long> mpvStarts;
    for (int i = 0; i < runs; ++i)
        mpvStarts.push_back(runMpv(burstUrl, 30, true).firstAudioMs);
    std::printf("  start-to-first-audio-ms 128k bursting: median %ld\n", median(mpvStarts));
    std::vector<long> mpvScanner;
    for (int i = 0; i < std::min(runs, 3); ++i)
        mpvScanner.push_back(runMpv(scannerUrl, 60, true).firstAudioMs);
    std::printf("  start-to-first-audio-ms 16k scanner, no burst: median %ld\n", median(mpvScanner));
    // With stopAtAudio false, all of mpv's output is read until its 10 s length ends.
    const PlayFigures mpvTen = runMpv(burstUrl, 10, false);
    std::printf("  10 s of 128k MP3 to the null output: cpu-ms %ld, max-rss-kb %ld\n", mpvTen.cpuMs,
                mpvTen.maxRssKb);
    return 0;
}
