// Engine start-up and cost figures, measured with corvane-play against streams served on
// 127.0.0.1 by the fixture server:
//   - start -> first audio, median of N runs, on a bursting 128 kbit/s MP3 stream;
//   - start -> first audio on a 16 kbit/s scanner stream that sends no burst;
//   - CPU time and largest resident set over 10 s of the 128 kbit/s stream into the null sink;
//   - how much audio the queue holds when output starts (15 buffers of the size the parser's
//     packet-size answer gives), for both streams;
//   - the same start and CPU figures for mpv --ao=null, when mpv is installed.
// Prints figures; asserts nothing.
#include "platform/audio/AudioFileStream.h"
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

struct PlayFigures {
    long firstAudioMs = -1;
    long cpuMs = -1;
    long maxRssKb = -1;
};

std::string programDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

long figure(const std::string& output, const std::string& name) {
    const size_t at = output.find("\n" + name + " ");
    if (at == std::string::npos)
        return -1;
    return std::atol(output.c_str() + at + name.size() + 2);
}

PlayFigures runCorvanePlay(const std::string& url, const std::string& extra) {
    const std::string command =
        programDir() + "/corvane-play '" + url + "' --output null " + extra + " 2>/dev/null";
    std::string output = "\n";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof(line), pipe))
            output += line;
        pclose(pipe);
    }
    return {figure(output, "first-audio-ms"), figure(output, "cpu-ms"), figure(output, "max-rss-kb")};
}

bool haveMpv() {
    return std::system("command -v mpv >/dev/null 2>&1") == 0;
}

// mpv: first audio is when it reports that its audio output has been opened.
PlayFigures runMpv(const std::string& url, double seconds, bool stopAtAudio) {
    PlayFigures figures;
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const std::string command =
        "mpv --no-config --ao=null --no-video --really-quiet=no --msg-level=all=info --length=" +
        std::to_string(seconds) + " '" + url + "' 2>&1";
    const auto start = Clock::now();
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof(line), pipe)) {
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
    auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000L; };
    figures.cpuMs = ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
    figures.maxRssKb = after.ru_maxrss;
    return figures;
}

long median(std::vector<long> values) {
    values.erase(std::remove(values.begin(), values.end(), -1L), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the parser answers for a file: the buffer size the engine will use, and the average
// packet size and duration, from which the audio held by 15 buffers follows.
void printHeldAudio(const char* label, const std::string& audio) {
    struct Info {
        uint64_t packets = 0, bytes = 0;
        platform::audio::StreamFormat format;
        platform::audio::AudioFileStream* parser = nullptr;
    } info;
    auto property = [](void* client, platform::audio::AudioFileStream* parser, uint32_t id, uint32_t*) {
        auto* i = static_cast<Info*>(client);
        i->parser = parser;
        if (id == platform::audio::kParserDataFormat) {
            uint32_t size = sizeof(i->format);
            parser->getProperty(id, &size, &i->format);
        }
    };
    auto packets = [](void* client, uint32_t bytes, uint32_t count, const void*,
                      const platform::audio::PacketDescription*) {
        auto* i = static_cast<Info*>(client);
        i->packets += count;
        i->bytes += bytes;
    };
    std::unique_ptr<platform::audio::AudioFileStream> parser;
    if (platform::audio::AudioFileStream::open(&info, property, packets, platform::audio::kFileTypeMP3,
                                               &parser) != 0)
        return;
    parser->parseBytes(static_cast<uint32_t>(audio.size()), audio.data(), 0);
    uint32_t bound = 0, size = sizeof(bound);
    if (parser->getProperty(platform::audio::kParserPacketSizeUpperBound, &size, &bound) != 0 || bound == 0) {
        size = sizeof(bound);
        if (parser->getProperty(platform::audio::kParserMaximumPacketSize, &size, &bound) != 0 || bound == 0)
            bound = 2048;
    }
    parser->close();
    if (info.packets == 0 || info.format.sampleRate <= 0)
        return;
    const double packetBytes = static_cast<double>(info.bytes) / static_cast<double>(info.packets);
    const double packetSeconds = info.format.framesPerPacket / info.format.sampleRate;
    const double perBuffer = std::min(512.0, std::floor(bound / packetBytes));
    std::printf(
        "%s: buffer-bytes %u, packets-per-buffer %.0f, held-seconds-at-start %.2f, bytes-at-start %.0f\n",
        label, bound, perBuffer, 15 * perBuffer * packetSeconds, 15 * perBuffer * packetBytes);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 10;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));
    const std::string dir = CORVANE_TEST_AUDIO_DIR;
    auto tone128 = fixture::loadFile(dir + "/tone128.mp3");
    auto tone16 = fixture::loadFile(dir + "/tone16k.mp3");
    if (!tone128 || !tone16) {
        std::fprintf(stderr, "test audio missing in %s (build the corvane_test_audio target)\n", dir.c_str());
        return 1;
    }

    fixture::FixtureServer server;
    fixture::IcyStreamOptions bursting;
    bursting.audio = tone128;
    bursting.burstSeconds = 4;
    bursting.titles = {"Bench - Bursting"};
    server.route("/burst128", fixture::icyStream(bursting));
    fixture::IcyStreamOptions scanner;
    scanner.audio = tone16;
    scanner.form = fixture::IcyStreamOptions::Form::Icy;
    scanner.burstSeconds = 0;
    scanner.titles = {"Bench - Scanner"};
    server.route("/scanner16", fixture::icyStream(scanner));
    if (!server.start()) {
        std::fprintf(stderr, "fixture server: %s\n", server.error().c_str());
        return 1;
    }
    const std::string burstUrl = server.url("/burst128");
    const std::string scannerUrl = server.url("/scanner16");

    std::printf("corvane (%d runs)\n", runs);
    std::vector<long> starts;
    for (int i = 0; i < runs; ++i)
        starts.push_back(runCorvanePlay(burstUrl, "--stop-when-playing --seconds 30").firstAudioMs);
    std::printf("  start-to-first-audio-ms 128k bursting: median %ld\n", median(starts));
    std::vector<long> scannerStarts;
    for (int i = 0; i < std::min(runs, 3); ++i)
        scannerStarts.push_back(runCorvanePlay(scannerUrl, "--stop-when-playing --seconds 60").firstAudioMs);
    std::printf("  start-to-first-audio-ms 16k scanner, no burst: median %ld\n", median(scannerStarts));
    const PlayFigures ten = runCorvanePlay(burstUrl, "--seconds 10");
    std::printf("  10 s of 128k MP3 to the null sink: cpu-ms %ld, max-rss-kb %ld\n", ten.cpuMs, ten.maxRssKb);
    printHeldAudio("  128k MP3", *tone128);
    printHeldAudio("  16k scanner MP3", *tone16);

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
    const PlayFigures mpvTen = runMpv(burstUrl, 10, false);
    std::printf("  10 s of 128k MP3 to the null output: cpu-ms %ld, max-rss-kb %ld\n", mpvTen.cpuMs,
                mpvTen.maxRssKb);
    return 0;
}
