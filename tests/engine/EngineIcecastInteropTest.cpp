// Plays from a real Icecast2 server: a private icecast2 on 127.0.0.1 with its own configuration,
// fed by a small source client in this test (HTTP PUT, paced), with titles changed through the
// server's admin interface. Skipped when icecast2 is not installed.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

const char* const kSourcePassword = "corvane-source-test";
const char* const kAdminPassword = "corvane-admin-test";

std::string findIcecast() {
    for (const char* path :
         {"/usr/bin/icecast2", "/usr/sbin/icecast2", "/usr/local/bin/icecast2", "/usr/bin/icecast"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

std::string base64(const std::string& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint8_t(in[i]) << 16;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return 0;
    }
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

int connectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Reads until the end of the response head or the time-out; answers what arrived.
std::string readHead(int fd, double seconds) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        head.append(buffer, static_cast<size_t>(n));
    }
    return head;
}

std::string percentEscape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A private icecast2 on 127.0.0.1 with two mounts.
class Icecast {
public:
    bool start(std::string* error) {
        char tmpl[] = "/tmp/corvane-icecast-XXXXXX";
        if (!mkdtemp(tmpl)) {
            *error = "mkdtemp failed";
            return false;
        }
        dir_ = tmpl;
        port_ = freePort();
        if (port_ == 0) {
            *error = "no free port";
            return false;
        }

        // icecast refuses to run as root unless it is told to change to another user, which
        // then must be able to write its logs here.
        std::string security = "<security><chroot>0</chroot></security>";
        if (geteuid() == 0) {
            std::string user = getpwnam("icecast2") ? "icecast2" : "nobody";
            std::string group = getgrnam("icecast") ? "icecast" : "nogroup";
            security = "<security><chroot>0</chroot><changeowner><user>" + user + "</user><group>" + group +
                       "</group></changeowner></security>";
            chmod(dir_.c_str(), 0777);
        }
        std::string share = "/usr/share/icecast2";
        std::ostringstream config;
        config << "<icecast>\n"
               << "<location>loopback</location><admin>test@localhost</admin>\n"
               << "<limits><clients>20</clients><sources>4</sources><queue-size>524288</queue-size>"
               << "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>"
               << "<source-timeout>10</source-timeout><burst-size>65536</burst-size></limits>\n"
               << "<authentication><source-password>" << kSourcePassword << "</source-password>"
               << "<admin-user>admin</admin-user><admin-password>" << kAdminPassword
               << "</admin-password></authentication>\n"
               << "<hostname>127.0.0.1</hostname>\n"
               << "<listen-socket><port>" << port_
               << "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
               << "<mount type=\"normal\"><mount-name>/tone.mp3</mount-name>"
               << "<mp3-metadata-interval>4096</mp3-metadata-interval></mount>\n"
               << "<mount type=\"normal\"><mount-name>/tone.aac</mount-name>"
               << "<mp3-metadata-interval>2048</mp3-metadata-interval></mount>\n"
               << "<fileserve>0</fileserve>\n"
               << "<paths><basedir>" << dir_ << "</basedir><logdir>" << dir_ << "</logdir>"
               << "<webroot>" << share << "/web</webroot><adminroot>" << share
               << "/admin</adminroot></paths>\n"
               << "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
               << "<loglevel>3</loglevel></logging>\n"
               << security << "\n</icecast>\n";
        const std::string configPath = dir_ + "/icecast.xml";
        std::ofstream(configPath) << config.str();
        chmod(configPath.c_str(), 0644);

        const std::string binary = findIcecast();
        const std::string outPath = dir_ + "/stdout.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> args{binary, "-c", configPath};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            *error = "cannot start icecast2";
            pid_ = -1;
            return false;
        }
        // Ready when it accepts connections.
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                *error = "icecast2 exited: " + readFile(outPath) + readFile(dir_ + "/error.log");
                return false;
            }
            const int fd = connectLoopback(port_);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        *error = "icecast2 does not accept connections: " + readFile(outPath);
        return false;
    }

    ~Icecast() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid_ > 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }

    int port() const { return port_; }
    const std::string& dir() const { return dir_; }

    // Sets the title of a mount through the admin interface.
    bool setTitle(const std::string& mount, const std::string& title) {
        const int fd = connectLoopback(port_);
        if (fd < 0)
            return false;
        const std::string request = "GET /admin/metadata?mount=" + percentEscape(mount) +
                                    "&mode=updinfo&song=" + percentEscape(title) +
                                    " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + "Authorization: Basic " +
                                    base64(std::string("admin:") + kAdminPassword) + "\r\n\r\n";
        const bool sent = sendAll(fd, request.data(), request.size());
        const std::string head = sent ? readHead(fd, 5) : std::string();
        close(fd);
        return head.find(" 200") != std::string::npos;
    }

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Feeds one mount with a file, looped, paced at its own byte rate after a first second sent at once.
class SourceClient {
public:
    SourceClient(int port, std::string mount, std::string contentType, std::string data,
                 double bytesPerSecond)
        : port_(port), mount_(std::move(mount)), contentType_(std::move(contentType)), data_(std::move(data)),
          rate_(bytesPerSecond) {}
    ~SourceClient() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }

    bool connectAndStart(std::string* error) {
        fd_ = connectLoopback(port_);
        if (fd_ < 0) {
            *error = "source cannot connect";
            return false;
        }
        const std::string request =
            "PUT " + mount_ + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + "Authorization: Basic " +
            base64(std::string("source:") + kSourcePassword) + "\r\nContent-Type: " + contentType_ +
            "\r\nIce-Public: 0\r\nIce-Name: Corvane test\r\nExpect: 100-continue\r\n\r\n";
        if (!sendAll(fd_, request.data(), request.size())) {
            *error = "source cannot send";
            return false;
        }
        const std::string head = readHead(fd_, 10);
        if (head.find(" 200") == std::string::npos && head.find(" 100") == std::string::npos) {
            *error = "source refused: " + head;
            return false;
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        size_t position = 0;
        double sent = 0;
        const double head = rate_; // one second at once
        while (!stop_) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
            const double due = head + elapsed * rate_;
            while (sent < due && !stop_) {
                const size_t n = std::min<size_t>(1024, data_.size() - position);
                if (!sendAll(fd_, data_.data() + position, n))
                    return;
                sent += static_cast<double>(n);
                position += n;
                if (position == data_.size())
                    position = 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    int port_;
    std::string mount_;
    std::string contentType_;
    std::string data_;
    double rate_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct MountCase {
    const char* mount;
    const char* contentType;
    const char* file;
    uint32_t sampleRate;
    uint16_t channels;
};

class IcecastInterop : public ::testing::TestWithParam<MountCase> {};

TEST_P(IcecastInterop, PlaysMountWithEveryTitle) {
    if (findIcecast().empty())
        GTEST_SKIP() << "icecast2 is not installed";
    const MountCase& c = GetParam();

    Icecast server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;

    const std::string data = readFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/" + c.file);
    ASSERT_FALSE(data.empty());
    SourceClient source(server.port(), c.mount, c.contentType, data, static_cast<double>(data.size()) / 8.0);
    ASSERT_TRUE(source.connectAndStart(&error)) << error;

    // The mount exists once the server has taken the source; the first title is set before
    // the listener connects.
    ASSERT_TRUE(waitFor([&] { return server.setTitle(c.mount, "First Artist - First Song"); }, 10));

    const std::string wavPath = server.dir() + "/decoded.wav";
    setenv("CORVANE_AUDIO_OUTPUT", ("wav:" + wavPath).c_str(), 1);
    auto engine = StreamEngine::initWithURL("http://127.0.0.1:" + std::to_string(server.port()) + c.mount);
    EngineRecorder recorder(engine);
    engine->start();

    EXPECT_TRUE(waitFor([&] { return engine->isPlaying(); })) << "state " << engine->state();
    EXPECT_TRUE(
        waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='First Artist - First Song'"); }));
    ASSERT_TRUE(server.setTitle(c.mount, "Second Artist - Caf\xC3\xA9"));
    EXPECT_TRUE(
        waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='Second Artist - Caf\xC3\xA9'"); }));
    ASSERT_TRUE(server.setTitle(c.mount, "Third Artist - Third Song"));
    EXPECT_TRUE(
        waitFor([&] { return recorder.sawMetadataContaining("StreamTitle='Third Artist - Third Song'"); }));
    EXPECT_TRUE(engine->isPlaying());

    engine->stop();
    drainMainQueue();
    EXPECT_TRUE(engine->isIdle());
    unsetenv("CORVANE_AUDIO_OUTPUT");

    const WavInfo wav = readWav(wavPath);
    ASSERT_TRUE(wav.valid) << wavPath;
    EXPECT_EQ(wav.sampleRate, c.sampleRate);
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_GT(wav.dataBytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Mounts, IcecastInterop,
                         ::testing::Values(MountCase{"/tone.mp3", "audio/mpeg", "tone128.mp3", 44100, 2},
                                           MountCase{"/tone.aac", "audio/aac", "tone-mono.aac", 22050, 1}),
                         [](const auto& info) {
                             return info.index == 0 ? std::string("mp3") : std::string("aac");
                         });

} // namespace
