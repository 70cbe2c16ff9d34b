// The demo server as scripts/run starts it: a separate process on an ephemeral port, read with
// the engine's HTTP stream, stopped with SIGTERM.
#include "platform/net/HTTPReadStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::net;

// posix_spawn gets this so the server inherits the test's own environment.
extern char** environ;

namespace {

// done is set on any event other than bytes available, which means an error or the end of the
// stream.
struct Collected {
    std::string body;
    bool done = false;
};

// Each bytes-available event reads at most 2048 bytes, and a read that returns zero or less
// appends nothing.
void collect(HTTPReadStream* stream, uint32_t type, void* info) {
    auto* c = static_cast<Collected*>(info);
    if (type != kEventHasBytesAvailable) {
        c->done = true;
        return;
    }
    uint8_t chunk[2048];
    const long n = stream->read(chunk, sizeof chunk);
    if (n > 0) {
        c->body.append(reinterpret_cast<char*>(chunk), static_cast<size_t>(n));
    }
}

// Reads `bytes` bytes of the stream at `url`, asking for metadata; keeps the stream for its fields.
std::string readStream(const std::string& url, size_t bytes, std::unique_ptr<HTTPReadStream>& stream) {
    HTTPRequest request;
    request.url = url;
    request.headerFields = {{"icy-metadata", "1"}};
    stream = HTTPReadStream::createForRequest(request);
    Collected collected;
    // When the stream cannot be created or opened, the answer is an empty body, and `stream` may
    // be left null.
    if (!stream || !stream->open()) {
        return {};
    }
    // The callback writes into `collected` on this frame, and the stream is closed before the
    // frame ends.
    stream->setClient(kEventHasBytesAvailable | kEventErrorOccurred | kEventEndEncountered, &collect,
                      &collected);
    stream->scheduleWithRunLoop(RunLoop::current());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reading stops on error or end, once enough bytes are in, or after 30 seconds, in 0.25 s
    // slices. A body can overshoot `bytes` by up to one 2048-byte chunk.
    while (!collected.done && collected.body.size() < bytes && std::chrono::steady_clock::now() < deadline) {
        RunLoop::current().runInMode(0.25, true);
    }
    stream->close();
    return collected.body;
}

// The server's stdout goes through a pipe, and only its first line is kept, to learn the port it
// picked for --port 0.
class DemoServer {
public:
    DemoServer() {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes its stdout into the pipe and does not keep the read end.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawn takes argv as char* const[], hence mutable arrays rather than literals.
        char program[] = CORVANE_DEMO_SERVER;
        char portFlag[] = "--port";
        char port[] = "0";
        char* argv[] = {program, portFlag, port, nullptr};
        // A failed spawn leaves pid_ at -1, so stop() answers -1.
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE* output = ::fdopen(out[0], "r");
        // At most 255 characters of the first line are kept, newline included.
        char line[256] = {};
        if (output != nullptr && std::fgets(line, sizeof line, output) != nullptr) {
            firstLine = line;
        }
        if (output != nullptr) {
            std::fclose(output);
        }
    }
    ~DemoServer() { stop(); }

    // SIGTERM; answers the exit status (-1 when it did not exit normally).
    int stop() {
        // After the first call pid_ is -1, so stopping again only answers -1.
        if (pid_ <= 0) {
            return -1;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A server killed by the signal counts as -1, so the test's expectation of 0 requires a
        // normal exit on SIGTERM.
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string firstLine;

private:
    pid_t pid_ = -1;
};

} // namespace

TEST(DemoServer, ServesTheThreeDemoStreamsAndStopsOnSigterm) {
    DemoServer server;
    const std::string prefix = "listening on 127.0.0.1:";
    // rfind(prefix, 0) == 0 means the line starts with the prefix.
    ASSERT_EQ(server.firstLine.rfind(prefix, 0), 0u) << server.firstLine;
    const std::string base =
        "http://127.0.0.1:" + std::to_string(std::stoi(server.firstLine.substr(prefix.size())));

    std::unique_ptr<HTTPReadStream> stream;
    // The MP3 stream starts with a burst, so its first metadata block comes at once.
    const std::string mp3 = readStream(base + "/demo/mp3", 8192 + 1 + 16, stream);
    ASSERT_GE(mp3.size(), 8192u + 17);
    EXPECT_EQ(stream->statusCode(), 200);
    EXPECT_EQ(stream->headerField("icy-metaint").value_or(""), "8192");
    EXPECT_EQ(stream->headerField("Content-Type").value_or(""), "audio/mpeg");
    EXPECT_GT(static_cast<uint8_t>(mp3[8192]), 0);
    EXPECT_EQ(mp3.substr(8193, 13), "StreamTitle='");

    const std::string scanner = readStream(base + "/demo/scanner", 200, stream);
    EXPECT_EQ(stream->statusCode(), 200);
    // As read, the scanner body begins with an ICY status line and headers, while the stream still
    // reports 200.
    EXPECT_EQ(scanner.rfind("ICY 200 OK\r\n", 0), 0u);
    EXPECT_NE(scanner.find("icy-metaint: 8192\r\n"), std::string::npos);

    // Only the header matters here, so the body is dropped.
    readStream(base + "/demo/aac", 100, stream);
    EXPECT_EQ(stream->headerField("Content-Type").value_or(""), "audio/aac");

    EXPECT_EQ(server.stop(), 0);
}
