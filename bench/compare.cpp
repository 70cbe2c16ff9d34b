// Side-by-side figures: corvane-play and the players people use today (mpv, ffmpeg, VLC, each
// where installed) on the same local streams, and the desktop application's own figures. Prints
// one Markdown table and writes it, with the date and the machine's core count, to the file
// given (bench/RESULTS.md by the bench/compare script). Asserts nothing.
//
// Streams (all on 127.0.0.1): a private Icecast2 with burst-on-connect and one without, and a raw
// "ICY 200 OK" server (the fixture's, no burst); each with a 16 kbit/s mono MP3, a 128 kbit/s MP3
// and a 64 kbit/s AAC mount, fed in real time.
//
// Figures per stream and player:
//   - time to first audio: from the player's start to the line that says its output has begun
//     (corvane-play "state Playing", mpv "starting audio playback", VLC's audio output format
//     line, ffmpeg's first progress report with output time), median of 5. VLC's line comes when
//     its output opens, which may be before its own network cache has filled;
//   - after a warm-up (10 s), over 60 s of playback into each player's null output: CPU seconds
//     per minute (schedstat of all threads), wake-ups per second (voluntary context switches of
//     all threads), all context switches per second, and peak private memory (Private_Clean +
//     Private_Dirty of smaps_rollup); the players of a stream play at once;
// and per format: instructions per second of audio for decoding a fixed file (callgrind; a 60 s
// cut minus a 1 s cut, so start-up drops out). corvane-play plays addresses only and gets the
// file served unpaced from 127.0.0.1; the others read it from disk.
// Every figure stands beside the best of the other players as a ratio (corvane / best other;
// below 1 is better for every figure here).
//
// Start-up (Xvfb): exec to the first painted frame of the application's menu, of a minimal Qt
// Widgets window linking Qt Widgets alone, of the same window linking QtWebEngine and of that
// window with QtWebEngine initialised, each stamped by the program itself
// (CORVANE_TRACE_FIRST_PAINT), with the CPU each used up to it. --start-up-only measures just these.
//
// Desktop application (Xvfb, private HOME, the demo directory served beside the streams): time
// from start to the main window mapped, CPU over a minute idle on the menu and over a minute playing
// on the player screen (reached with xdotool clicks: "Top 100 Scanner Feeds", its first feed), and
// the private memory of the application with its child (web) processes on the menu, on the player
// and after the player's tools panel opened.
//
//   corvane-compare [--seconds 60] [--warm-up 10] [--runs 5] [--out FILE] [--no-desktop] [--no-callgrind]
//                   [--start-up-only]
#include "DemoRoutes.h"

#include "support/fixture/FixtureServer.h"
#include "support/fixture/Icecast.h"
#include "support/fixture/IcyStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string programDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    return fs::path(path).parent_path().string();
}

std::string which(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// ---- child processes ------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int out = -1; // stdout and stderr, merged
    Clock::time_point started;
    double startedWall = 0; // seconds since the epoch, for stamps the child prints
};

Child spawnChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    int pipeFds[2];
    Child child;
    if (pipe(pipeFds) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The given variables replace inherited ones of the same name (the C library reads the first).
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& v) { return v.rfind(name, 0) == 0; }))
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    child.started = Clock::now();
    child.startedWall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (posix_spawn(&child.pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

// Ends the child's process group and answers its resource use (CPU of all its threads).
rusage finish(Child& child, bool wait = false) {
    rusage usage{};
    if (child.pid > 0) {
        if (!wait)
            kill(-child.pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && wait4(child.pid, &status, WNOHANG, &usage) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait ? 1000 : 50));
        if (wait4(child.pid, &status, WNOHANG, &usage) == 0) {
            kill(-child.pid, SIGKILL);
            wait4(child.pid, &status, 0, &usage);
        }
        kill(-child.pid, SIGKILL); // helpers it left behind
    }
    if (child.out >= 0)
        close(child.out);
    child = Child{};
    return usage;
}

// Reads the child's output until a line matches; answers the seconds from its start to that
// line, or nothing within the time-out. Everything read is appended to `log`.
std::optional<double> waitForLine(Child& child, const std::regex& marker, double timeout, std::string* log) {
    std::string pending;
    while (since(child.started) < timeout) {
        pollfd p{child.out, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        char buffer[8192];
        const ssize_t n = read(child.out, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        const double at = since(child.started);
        pending.append(buffer, size_t(n));
        if (log)
            log->append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (std::regex_search(line, marker))
                return at;
        }
    }
    return std::nullopt;
}

// Keeps a child's output pipe from filling up.
void drain(int fd) {
    char buffer[8192];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
}

std::vector<pid_t> descendantsAndSelf(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        children[parent].push_back(std::stoi(name));
    }
    std::vector<pid_t> all{root};
    for (size_t i = 0; i < all.size(); ++i)
        for (pid_t c : children[all[i]])
            all.push_back(c);
    return all;
}

// Private memory in KB of a process (and its descendants).
long privateKb(pid_t pid, bool withDescendants = false) {
    long total = 0;
    for (pid_t p : withDescendants ? descendantsAndSelf(pid) : std::vector<pid_t>{pid}) {
        std::ifstream in("/proc/" + std::to_string(p) + "/smaps_rollup");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
    }
    return total;
}

// CPU seconds used so far by a process (and its descendants), from /proc.
double cpuSeconds(pid_t pid, bool withDescendants = false) {
    double total = 0;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (pid_t p : withDescendants ? descendantsAndSelf(pid) : std::vector<pid_t>{pid}) {
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::vector<std::string> fields;
        std::string field;
        while (rest >> field)
            fields.push_back(field);
        if (fields.size() > 12)
            total += (std::stod(fields[11]) + std::stod(fields[12])) / tick; // utime, stime
    }
    return total;
}

// CPU seconds used so far by the threads of a process, to the nanosecond (schedstat); ticks of
// /proc/PID/stat are too coarse for players that need a tenth of a second per minute.
double threadCpuSeconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds)
            total += nanoseconds / 1e9;
    }
    return total;
}

// Context switches so far of all threads of a process: voluntary (the thread went to sleep and
// was woken again: a wake-up) and involuntary (it was preempted).
std::pair<long, long> contextSwitches(pid_t pid) {
    long voluntary = 0, involuntary = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                voluntary += std::atol(line.c_str() + line.find(':') + 1);
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                involuntary += std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    return {voluntary, involuntary};
}


// ---- players --------------------------------------------------------------------------------

struct Player {
    std::string name;
    // The command that plays a live address until it is stopped, and the line that says output
    // has begun.
    std::function<std::vector<std::string>(const std::string& url)> live;
    std::regex firstAudio;
    // The command for the steady-playback run (CPU, wake-ups, memory): the same player without
    // the frequent progress output that the first-audio marker may need.
    std::function<std::vector<std::string>(const std::string& url)> steady;
    // The command that decodes a fixed file (served unpaced at the address, for the engine that
    // plays addresses only) and ends.
    std::function<std::vector<std::string>(const std::string& url, const std::string& file)> decode;
    std::vector<std::string> decodeEnv;
};

// VLC refuses to run as root; it then runs as nobody.
std::vector<std::string> asOrdinaryUser(std::vector<std::string> command) {
    if (geteuid() != 0)
        return command;
    std::vector<std::string> wrapped{which("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                     which("env"), "HOME=/tmp"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

std::vector<Player> players() {
    std::vector<Player> list;
    const std::string corvane = programDir() + "/corvane-play";
    list.push_back({"corvane-play",
                    [corvane](const std::string& url) {
                        return std::vector<std::string>{corvane, url, "--output", "null", "--seconds", "100000"};
                    },
                    std::regex("state Playing"),
                    [corvane](const std::string& url) {
                        return std::vector<std::string>{corvane, url, "--output", "null", "--seconds", "100000"};
                    },
                    [corvane](const std::string& url, const std::string&) {
                        return std::vector<std::string>{corvane, url, "--output", "null"};
                    },
                    {"CORVANE_NULL_SINK_SPEED=100000"}});
    if (const std::string mpv = which("mpv"); !mpv.empty()) {
        const std::vector<std::string> common{mpv, "--no-config", "--ytdl=no", "--vo=null", "--no-video",
                                              "--ao=null", "--msg-level=all=v"};
        list.push_back({"mpv",
                        [common](const std::string& url) {
                            auto c = common;
                            c.push_back(url);
                            return c;
                        },
                        std::regex("starting audio playback"),
                        [common](const std::string& url) {
                            auto c = common;
                            c.push_back(url);
                            return c;
                        },
                        [common](const std::string&, const std::string& file) {
                            auto c = common;
                            c.push_back("--ao-null-untimed=yes");
                            c.push_back(file);
                            return c;
                        },
                        {}});
    }
    if (const std::string ffmpeg = which("ffmpeg"); !ffmpeg.empty()) {
        list.push_back({"ffmpeg",
                        [ffmpeg](const std::string& url) {
                            return std::vector<std::string>{ffmpeg, "-nostdin", "-hide_banner", "-i", url,
                                                            "-f", "null", "-", "-progress", "pipe:1",
                                                            "-stats_period", "0.02"};
                        },
                        std::regex("out_time_us=[1-9]"),
                        [ffmpeg](const std::string& url) {
                            return std::vector<std::string>{ffmpeg, "-nostdin", "-hide_banner", "-nostats",
                                                            "-loglevel", "error", "-i", url, "-f", "null", "-"};
                        },
                        [ffmpeg](const std::string&, const std::string& file) {
                            return std::vector<std::string>{ffmpeg, "-nostdin", "-hide_banner", "-loglevel",
                                                            "error", "-i", file, "-f", "null", "-"};
                        },
                        {}});
    }
    if (const std::string vlc = which("vlc"); !vlc.empty() && !which("cvlc").empty()) {
        list.push_back({"vlc",
                        [vlc](const std::string& url) {
                            return asOrdinaryUser({vlc, "-I", "dummy", "-vv", "--no-video", "--aout=adummy", url});
                        },
                        std::regex("audio output debug: output '"),
                        [vlc](const std::string& url) {
                            return asOrdinaryUser({vlc, "-I", "dummy", "--no-video", "--aout=adummy", url});
                        },
                        // VLC's null output keeps real time; it does not end at the end of a
                        // served stream, so it gets the file.
                        [vlc](const std::string&, const std::string& file) {
                            return asOrdinaryUser({vlc, "-I", "dummy", "--no-video", "--aout=adummy",
                                                   "--play-and-exit", file});
                        },
                        {}});
    }
    return list;
}

// ---- figures and the table --------------------------------------------------------------------

struct Figure {
    std::optional<double> value;
};

std::string format(std::optional<double> v, int decimals) {
    if (!v)
        return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *v);
    return text;
}

// "corvane (best other: name value) ratio"
std::string beside(const std::map<std::string, std::optional<double>>& byPlayer, int decimals) {
    const auto own = byPlayer.count("corvane-play") ? byPlayer.at("corvane-play") : std::nullopt;
    std::optional<double> best;
    std::string bestName;
    for (const auto& [name, value] : byPlayer)
        if (name != "corvane-play" && value && (!best || *value < *best)) {
            best = value;
            bestName = name;
        }
    std::string cell = format(own, decimals);
    if (best) {
        cell += " | " + format(best, decimals) + " (" + bestName + ") | ";
        cell += own && *best > 0 ? format(*own / *best, 2) : "n/a";
    } else {
        cell += " | no other player | n/a";
    }
    return cell;
}

std::optional<double> median(std::vector<double> v) {
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string generate(const std::string& folder, const std::string& name, const std::string& encode, int seconds) {
    const std::string path = folder + "/" + name;
    // Music-like test signal: two tones and some noise, so the encoders work as they do on
    // speech and music rather than on a pure sine.
    const std::string command = which("ffmpeg") +
                                " -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                                "\"sine=frequency=440:sample_rate=44100\" -f lavfi -i "
                                "\"anoisesrc=color=pink:amplitude=0.05:sample_rate=44100\" -filter_complex "
                                "\"[0][1]amix=inputs=2\" -t " +
                                std::to_string(seconds) + " " + encode + " '" + path + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return path;
}

struct Format {
    const char* name;
    const char* mount;
    const char* contentType;
    const char* encode;
    int kbps;
};

const Format kFormats[] = {
    {"MP3 16 kbit/s mono", "/scanner16.mp3", "audio/mpeg", "-ar 22050 -ac 1 -c:a libmp3lame -b:a 16k", 16},
    {"MP3 128 kbit/s", "/music128.mp3", "audio/mpeg", "-ac 2 -c:a libmp3lame -b:a 128k", 128},
    {"AAC 64 kbit/s", "/music64.aac", "audio/aac", "-ac 2 -c:a aac -b:a 64k -f adts", 64},
};

long callgrindInstructions(const std::vector<std::string>& command, const std::vector<std::string>& env,
                           std::string* log) {
    const std::string valgrind = which("valgrind");
    std::vector<std::string> args;
    // VLC's wrapper (setpriv, env) comes first, valgrind then runs the player itself.
    size_t player = 0;
    if (command.size() > 6 && command[0].find("setpriv") != std::string::npos)
        player = 6;
    args.insert(args.end(), command.begin(), command.begin() + long(player));
    args.insert(args.end(), {valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null"});
    args.insert(args.end(), command.begin() + long(player), command.end());
    Child child = spawnChild(args, env);
    std::string output;
    const auto started = Clock::now();
    int status = 0;
    while (waitpid(child.pid, &status, WNOHANG) == 0 && since(started) < 1200) {
        pollfd p{child.out, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[8192];
            const ssize_t n = read(child.out, buffer, sizeof buffer);
            if (n > 0)
                output.append(buffer, size_t(n));
        }
    }
    drain(child.out);
    char buffer[8192];
    ssize_t n;
    while ((n = read(child.out, buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(n));
    finish(child);
    std::smatch m;
    const std::regex collected("Collected : ([0-9]+)");
    long total = -1;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), collected); it != std::sregex_iterator(); ++it)
        total = std::max(total, std::stol((*it)[1]));
    if (total < 0 && log)
        *log += output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    int warmUp = 10;
    int runs = 5;
    std::string out;
    bool desktop = true;
    bool callgrind = true;
    bool startUpOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (arg == "--warm-up" && i + 1 < argc)
            warmUp = std::atoi(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--no-desktop")
            desktop = false;
        else if (arg == "--no-callgrind")
            callgrind = false;
        else if (arg == "--start-up-only")
            startUpOnly = true;
        else {
            std::fprintf(stderr, "usage: %s [--seconds 60] [--warm-up 10] [--runs 5] [--out FILE] [--no-desktop] [--no-callgrind] [--start-up-only]\n",
                         argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    char folderTemplate[] = "/tmp/corvane-compare-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    chmod(folder.c_str(), 0755);
    std::fprintf(stderr, "compare: generating audio in %s\n", folder.c_str());
    std::map<std::string, std::string> streamFile, cut60, cut1;
    for (const Format& f : kFormats) {
        streamFile[f.mount] = generate(folder, std::string("stream") + (f.mount + 1), f.encode, 30);
        cut60[f.mount] = generate(folder, std::string("cut60") + (f.mount + 1), f.encode, 60);
        cut1[f.mount] = generate(folder, std::string("cut1") + (f.mount + 1), f.encode, 1);
        if (streamFile[f.mount].empty() || cut60[f.mount].empty() || cut1[f.mount].empty()) {
            std::fprintf(stderr, "compare: ffmpeg could not make the test audio\n");
            return 1;
        }
    }

    // The three servers.
    struct Server {
        std::string name;
        std::string base;
    };
    std::vector<Server> servers;
    std::vector<std::unique_ptr<fixture::icecast::Icecast>> icecasts;
    std::vector<std::unique_ptr<fixture::icecast::SourceClient>> sources;
    if (!fixture::icecast::findIcecast().empty()) {
        for (const int burst : {65536, 0}) {
            std::vector<fixture::icecast::IcecastMount> mounts;
            for (const Format& f : kFormats)
                mounts.push_back({f.mount, 16000});
            auto icecast = std::make_unique<fixture::icecast::Icecast>(burst, mounts);
            std::string error;
            if (!icecast->start(&error)) {
                std::fprintf(stderr, "compare: icecast2: %s\n", error.c_str());
                continue;
            }
            for (const Format& f : kFormats) {
                const std::string data = fixture::icecast::readFile(streamFile[f.mount]);
                sources.push_back(std::make_unique<fixture::icecast::SourceClient>(
                    icecast->port(), f.mount, f.contentType, data, double(data.size()) / 30.0));
                if (!sources.back()->connectAndStart(&error))
                    std::fprintf(stderr, "compare: icecast2 source: %s\n", error.c_str());
            }
            servers.push_back({burst ? "Icecast2, burst on connect" : "Icecast2, no burst",
                               "http://127.0.0.1:" + std::to_string(icecast->port())});
            icecasts.push_back(std::move(icecast));
        }
    } else {
        std::fprintf(stderr, "compare: icecast2 is not installed; its rows are left out\n");
    }
    fixture::FixtureServer icy;
    for (const Format& f : kFormats) {
        fixture::IcyStreamOptions o;
        o.audio = fixture::loadFile(streamFile[f.mount]);
        o.form = fixture::IcyStreamOptions::Form::Icy;
        o.contentType = f.contentType;
        o.titles = {"Corvane Bench - Live"};
        icy.route(f.mount, fixture::icyStream(o));
        // The fixed files, unpaced, for decoding.
        for (const auto& [cut, files] : {std::pair{"/cut60", &cut60}, std::pair{"/cut1", &cut1}}) {
            fixture::IcyStreamOptions d;
            d.audio = fixture::loadFile(files->at(f.mount));
            d.bitRateKbps = 0;
            d.metaInterval = 0;
            d.contentType = f.contentType;
            d.after = fixture::IcyStreamOptions::After::End;
            d.afterBytes = d.audio->size();
            icy.route(std::string(cut) + f.mount, fixture::icyStream(d));
        }
    }
    // The demo directory, streams and music search, for the desktop application.
    std::string demoError;
    if (!demo::addRoutes(icy, CORVANE_TEST_AUDIO_DIR, demoError))
        std::fprintf(stderr, "compare: demo routes: %s\n", demoError.c_str());
    if (!icy.start()) {
        std::fprintf(stderr, "compare: fixture server: %s\n", icy.error().c_str());
        return 1;
    }
    servers.push_back({"raw \"ICY 200 OK\", no burst", icy.baseUrl()});
    std::this_thread::sleep_for(std::chrono::seconds(2)); // sources connected, mounts up

    const std::vector<Player> all = players();
    // The players run with a home of their own: settings left in the user's (an output volume
    // below 1, say) must not change what is measured.
    const std::string playerHome = folder + "/player-home";
    fs::create_directories(playerHome);
    const std::vector<std::string> playerEnv{"HOME=" + playerHome, "XDG_CONFIG_HOME=" + playerHome + "/config",
                                             "XDG_DATA_HOME=" + playerHome + "/data",
                                             "XDG_CACHE_HOME=" + playerHome + "/cache"};
    std::string names;
    for (const Player& p : all)
        names += (names.empty() ? "" : ", ") + p.name;
    std::fprintf(stderr, "compare: players: %s\n", names.c_str());

    std::ostringstream table;
    std::ostringstream notes;
    table << "| server | stream | figure | corvane-play | best other | ratio |\n|---|---|---|---|---|---|\n";

    for (const Server& server : startUpOnly ? std::vector<Server>{} : servers) {
        for (const Format& f : kFormats) {
            const std::string url = server.base + f.mount;
            std::fprintf(stderr, "compare: %s %s\n", server.name.c_str(), f.name);
            // Time to first audio, one player at a time.
            std::map<std::string, std::optional<double>> firstAudio, cpu, memory;
            for (const Player& p : all) {
                std::vector<double> times;
                for (int r = 0; r < runs; ++r) {
                    Child child = spawnChild(p.live(url), playerEnv);
                    std::string log;
                    const auto t = waitForLine(child, p.firstAudio, 30, &log);
                    finish(child);
                    if (t)
                        times.push_back(*t * 1000.0);
                    else
                        notes << "- " << p.name << " on " << url << ": no first audio within 30 s\n";
                }
                firstAudio[p.name] = median(times);
            }
            // CPU, wake-ups and memory over the playing time after a warm-up, all players at once.
            std::map<std::string, std::optional<double>> wakeUps, switches;
            std::vector<Child> children;
            for (const Player& p : all)
                children.push_back(spawnChild(p.steady(url), playerEnv));
            const auto warming = Clock::now();
            while (since(warming) < warmUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                for (Child& c : children)
                    drain(c.out);
            }
            std::vector<double> cpuBefore;
            std::vector<std::pair<long, long>> switchesBefore;
            for (Child& c : children) {
                cpuBefore.push_back(threadCpuSeconds(c.pid));
                switchesBefore.push_back(contextSwitches(c.pid));
            }
            std::vector<long> peak(all.size(), 0);
            const auto started = Clock::now();
            while (since(started) < seconds) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                for (size_t i = 0; i < all.size(); ++i) {
                    drain(children[i].out);
                    peak[i] = std::max(peak[i], privateKb(children[i].pid));
                }
            }
            const double measured = since(started);
            for (size_t i = 0; i < all.size(); ++i) {
                const double cpuAfter = threadCpuSeconds(children[i].pid);
                const auto [voluntary, involuntary] = contextSwitches(children[i].pid);
                const bool alive = waitpid(children[i].pid, nullptr, WNOHANG) == 0 && voluntary > 0;
                finish(children[i]);
                if (!alive) {
                    notes << "- " << all[i].name << " on " << url << " ended before the playing run did\n";
                    cpu[all[i].name] = wakeUps[all[i].name] = switches[all[i].name] = memory[all[i].name] = std::nullopt;
                    continue;
                }
                cpu[all[i].name] = (cpuAfter - cpuBefore[i]) * 60.0 / measured;
                wakeUps[all[i].name] = double(voluntary - switchesBefore[i].first) / measured;
                switches[all[i].name] =
                    double(voluntary + involuntary - switchesBefore[i].first - switchesBefore[i].second) / measured;
                memory[all[i].name] = peak[i] > 0 ? std::optional<double>(double(peak[i]) / 1024.0) : std::nullopt;
            }
            const std::string prefix = "| " + server.name + " | " + f.name + " | ";
            table << prefix << "first audio, ms (median of " << runs << ") | " << beside(firstAudio, 0) << " |\n";
            table << prefix << "CPU s per minute of playback | " << beside(cpu, 2) << " |\n";
            table << prefix << "wake-ups per second (voluntary context switches) | " << beside(wakeUps, 1) << " |\n";
            table << prefix << "context switches per second (voluntary and involuntary) | " << beside(switches, 1)
                  << " |\n";
            table << prefix << "private memory, MB (peak) | " << beside(memory, 1) << " |\n";
            std::fprintf(stderr, "%s", table.str().c_str() + table.str().rfind(prefix + "first"));
        }
    }

    if (startUpOnly) {
        notes << "- streams and the desktop application left out (--start-up-only)\n";
    } else if (callgrind && !which("valgrind").empty()) {
        for (const Format& f : kFormats) {
            // The players decode at the same time (instruction counts do not depend on it).
            std::vector<std::pair<long, long>> counts(all.size());
            std::vector<std::thread> runs;
            for (size_t i = 0; i < all.size(); ++i)
                runs.emplace_back([&, i] {
                    const Player& p = all[i];
                    counts[i].first = callgrindInstructions(
                        p.decode(icy.url(std::string("/cut60") + f.mount), cut60[f.mount]), p.decodeEnv, nullptr);
                    counts[i].second = callgrindInstructions(
                        p.decode(icy.url(std::string("/cut1") + f.mount), cut1[f.mount]), p.decodeEnv, nullptr);
                });
            std::fprintf(stderr, "compare: callgrind %s\n", f.name);
            for (auto& t : runs)
                t.join();
            std::map<std::string, std::optional<double>> perSecond;
            for (size_t i = 0; i < all.size(); ++i) {
                const auto [i60, i1] = counts[i];
                if (i60 > 0 && i1 > 0 && i60 > i1) {
                    perSecond[all[i].name] = double(i60 - i1) / 59.0 / 1e6;
                } else {
                    perSecond[all[i].name] = std::nullopt;
                    notes << "- callgrind of " << all[i].name << " on " << f.name << " gave no count\n";
                }
            }
            table << "| fixed file, decoded | " << f.name << " | million instructions per second of audio | "
                  << beside(perSecond, 1) << " |\n";
        }
    } else {
        notes << "- callgrind figures left out (" << (callgrind ? "valgrind is not installed" : "--no-callgrind")
              << ")\n";
    }

    // ---- the desktop application ----
    std::ostringstream desktopTable;
    const std::string app = programDir() + "/corvane";

    // Exec to the first painted frame: the application on its menu beside a minimal Qt Widgets
    // window linking Qt Widgets alone, the same window linking QtWebEngine (as the application
    // does), and that window with QtWebEngine initialised first, each printing the wall-clock time
    // of its first paint (CORVANE_TRACE_FIRST_PAINT), on a private Xvfb display. The CPU each used
    // up to that paint (all its threads and child processes) stands beside the time.
    std::ostringstream startTable;
    const std::string plain = programDir() + "/corvane-plain-window";
    const std::string minimal = programDir() + "/corvane-minimal-window";
    if (!which("Xvfb").empty() && access(app.c_str(), X_OK) == 0 && access(minimal.c_str(), X_OK) == 0 &&
        access(plain.c_str(), X_OK) == 0) {
        const std::string display = ":" + std::to_string(190 + getpid() % 100);
        Child x = spawnChild({which("Xvfb"), display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string home = folder + "/start-home";
        fs::create_directories(home);
        const std::vector<std::string> env{"DISPLAY=" + display,
                                           "HOME=" + home,
                                           "XDG_DATA_HOME=" + home + "/data",
                                           "XDG_CONFIG_HOME=" + home + "/config",
                                           "XDG_CACHE_HOME=" + home + "/cache",
                                           "CORVANE_AUDIO_OUTPUT=null",
                                           "QT_QPA_PLATFORM=xcb",
                                           "CORVANE_TRACE_FIRST_PAINT=1",
                                           "CORVANE_DIRECTORY_HOST=127.0.0.1:" + std::to_string(icy.port()),
                                           "CORVANE_MUSIC_SEARCH_HOST=127.0.0.1:" + std::to_string(icy.port()),
                                           "CORVANE_MUSIC_LINK_HOST=127.0.0.1:" + std::to_string(icy.port())};
        struct Painted {
            std::optional<double> ms;    // exec to the first paint, median
            std::optional<double> cpuMs; // CPU used up to it, median
        };
        auto painted = [&](const std::vector<std::string>& command) {
            std::vector<double> times, cpu;
            // One start first, so that every measured start finds the files in the page cache.
            for (int r = 0; r <= runs; ++r) {
                Child c = spawnChild(command, env);
                const double c0 = c.startedWall;
                std::string log;
                const std::regex stamp("first paint at ([0-9]+\\.[0-9]+)");
                const auto t = waitForLine(c, stamp, 60, &log);
                double used = 0;
                for (pid_t p : descendantsAndSelf(c.pid))
                    used += threadCpuSeconds(p);
                finish(c);
                std::smatch m;
                if (r > 0 && t && std::regex_search(log, m, stamp)) {
                    times.push_back((std::stod(m[1]) - c0) * 1000.0);
                    cpu.push_back(used * 1000.0);
                } else if (!t) {
                    notes << "- " << command[0] << ": no first paint within 60 s\n";
                }
            }
            return Painted{median(times), median(cpu)};
        };
        const auto appPaint = painted({app});
        const auto plainPaint = painted({plain});
        const auto linkedPaint = painted({minimal});
        const auto webPaint = painted({minimal, "--web-engine"});
        auto ratio = [](const std::optional<double>& a, const std::optional<double>& b) {
            return a && b && *b > 0 ? format(*a / *b, 2) : std::string("n/a");
        };
        startTable << "| exec to the menu painted, ms (median of " << runs << ") | " << format(appPaint.ms, 0)
                   << " | " << format(plainPaint.ms, 0) << " | " << format(linkedPaint.ms, 0) << " | "
                   << format(webPaint.ms, 0) << " | " << ratio(appPaint.ms, plainPaint.ms) << " | "
                   << ratio(appPaint.ms, linkedPaint.ms) << " |\n";
        startTable << "| CPU up to that paint, ms, all threads and child processes (median of " << runs << ") | "
                   << format(appPaint.cpuMs, 0) << " | " << format(plainPaint.cpuMs, 0) << " | "
                   << format(linkedPaint.cpuMs, 0) << " | " << format(webPaint.cpuMs, 0) << " | "
                   << ratio(appPaint.cpuMs, plainPaint.cpuMs) << " | " << ratio(appPaint.cpuMs, linkedPaint.cpuMs)
                   << " |\n";
        finish(x);
    } else {
        notes << "- exec-to-paint figures left out (needs Xvfb, the corvane program, corvane-plain-window and "
                 "corvane-minimal-window)\n";
    }
    const std::string xvfb = which("Xvfb");
    const std::string xwininfo = which("xwininfo");
    if (desktop && !startUpOnly && access(app.c_str(), X_OK) == 0 && !xvfb.empty() && !xwininfo.empty()) {
        const std::string display = ":" + std::to_string(90 + getpid() % 100);
        Child x = spawnChild({xvfb, display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string home = folder + "/home";
        fs::create_directories(home);
        const std::vector<std::string> env{"DISPLAY=" + display,
                                           "HOME=" + home,
                                           "XDG_DATA_HOME=" + home + "/data",
                                           "XDG_CONFIG_HOME=" + home + "/config",
                                           "CORVANE_AUDIO_OUTPUT=null",
                                           "QT_QPA_PLATFORM=xcb",
                                           "CORVANE_DIRECTORY_HOST=127.0.0.1:" + std::to_string(icy.port()),
                                           "CORVANE_MUSIC_SEARCH_HOST=127.0.0.1:" + std::to_string(icy.port()),
                                           "CORVANE_MUSIC_LINK_HOST=127.0.0.1:" + std::to_string(icy.port())};
        std::vector<double> startTimes;
        Child running;
        for (int r = 0; r < runs; ++r) {
            Child a = spawnChild({app}, env);
            std::optional<double> shown;
            while (since(a.started) < 60) {
                drain(a.out);
                const std::string command =
                    "DISPLAY=" + display + " " + xwininfo + " -root -tree 2>/dev/null | grep -qi corvane";
                if (std::system(command.c_str()) == 0) {
                    shown = since(a.started);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (shown)
                startTimes.push_back(*shown * 1000.0);
            if (r + 1 < runs)
                finish(a);
            else
                running = a;
        }
        const auto menuMs = median(startTimes);
        desktopTable << "| start to the menu shown (main window mapped), ms, median of " << runs << " | "
                     << format(menuMs, 0) << " |\n";
        // CPU (application and its child processes) over the run, and their peak private memory.
        auto watch = [&](Child& a) {
            const double before = cpuSeconds(a.pid, true);
            long peakKb = 0;
            const auto started = Clock::now();
            while (since(started) < seconds) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                drain(a.out);
                peakKb = std::max(peakKb, privateKb(a.pid, true));
            }
            return std::pair{cpuSeconds(a.pid, true) - before, double(peakKb) / 1024.0};
        };
        // Clicks at points of the phone-sized window (320 x 568 at the top left of the screen).
        const std::string xdotool = which("xdotool");
        auto click = [&](int x, int y) {
            const std::string command = "DISPLAY=" + display + " " + xdotool + " mousemove " + std::to_string(x) +
                                        " " + std::to_string(y) + " click 1";
            return std::system(command.c_str()) == 0;
        };
        if (running.pid > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const auto [idle, menuMemory] = watch(running);
            desktopTable << "| CPU s over " << seconds << " s idle on the menu | " << format(idle, 2) << " |\n";
            desktopTable << "| private memory on the menu, with child processes, MB (peak) | "
                         << format(menuMemory, 1) << " |\n";
            if (!xdotool.empty()) {
                // Menu > "Top 100 Scanner Feeds" > its first feed: the player plays it.
                click(104, 117);
                std::this_thread::sleep_for(std::chrono::seconds(3));
                click(150, 78);
                std::this_thread::sleep_for(std::chrono::seconds(5));
                const auto [playing, playerMemory] = watch(running);
                desktopTable << "| CPU s over " << seconds << " s playing on the player screen | "
                             << format(playing, 2) << " |\n";
                desktopTable << "| private memory on the player, with child processes, MB (peak) | "
                             << format(playerMemory, 1) << " |\n";
                // The player's panel switcher: its last segment opens the tools panel (a web view).
                click(285, 453);
                std::this_thread::sleep_for(std::chrono::seconds(10));
                const size_t processes = descendantsAndSelf(running.pid).size();
                const long panelKb = privateKb(running.pid, true);
                desktopTable << "| private memory after the player's tools panel opened, with child (web) "
                                "processes, MB ("
                             << processes << " processes) | " << format(double(panelKb) / 1024.0, 1) << " |\n";
            } else {
                notes << "- playing and panel figures of the desktop application left out (xdotool is not "
                         "installed)\n";
            }
            finish(running);
        }
        finish(x);
    } else {
        notes << "- desktop figures left out (needs the corvane program, Xvfb and xwininfo"
              << (desktop ? "" : "; --no-desktop") << ")\n";
    }

    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::ostringstream report;
    report << "# Corvane beside other players\n\n"
           << "Measured " << date << " on " << sysconf(_SC_NPROCESSORS_ONLN) << " cores (" << "players: " << names
           << ") by `bench/compare`. Ratio = corvane-play / best other player; below 1 means Corvane "
           << "needs less (time, CPU, memory, instructions). Streams are served on 127.0.0.1; the players "
           << "of one stream play at the same time during the " << seconds << " s CPU and memory run. "
           << "First audio is each player's own sign that output has begun (VLC's comes when its output "
           << "opens, which can be before its network cache has filled).\n\n"
           << "## Streams\n\n"
           << table.str()
           << "\n## Start-up\n\nFrom exec to the first frame painted and handed to the display (Xvfb), each program "
           << "stamping it itself when CORVANE_TRACE_FIRST_PAINT is set. The plain window is a Qt Widgets "
           << "window of the same size with one label that links Qt Widgets alone; the second is the same "
           << "window linking QtWebEngine (and with it Qt Quick and Qml) as the application does; the third "
           << "also initialises QtWebEngine before it shows (`bench/minimal-window.cpp`).\n\n"
           << "| figure | corvane | plain Qt Widgets window | that window linking QtWebEngine | "
              "that window with QtWebEngine initialised | ratio corvane / plain | ratio corvane / linking "
              "QtWebEngine |\n|---|---|---|---|---|---|---|\n"
           << startTable.str() << "\n## Desktop application\n\n| figure | value |\n|---|---|\n"
           << desktopTable.str();
    if (!notes.str().empty())
        report << "\n## Notes\n\n" << notes.str();
    std::printf("%s", report.str().c_str());
    // A start-up-only run prints its table and leaves the full report in the file as it was.
    if (!out.empty() && !startUpOnly)
        std::ofstream(out) << report.str();
    icy.stop();
    sources.clear();
    icecasts.clear();
    fs::remove_all(folder);
    return 0;
}
