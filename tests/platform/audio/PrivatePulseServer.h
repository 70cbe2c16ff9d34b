#pragma once
// A private PulseAudio server for tests: started with a null sink and a socket of its own, so a
// test needs no sound card and never touches the user's server. Point PULSE_SERVER at server().
#include <chrono>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace audiotest {

class PrivatePulseServer {
public:
    PrivatePulseServer() {
        const char* candidates[] = {"/usr/bin/pulseaudio", "/bin/pulseaudio"};
        std::string binary;
        for (const char* c : candidates) {
            if (::access(c, X_OK) == 0) {
                binary = c;
            }
        }
        if (binary.empty()) {
            return;
        }
        dir_ = std::filesystem::temp_directory_path() / ("corvane-pulse-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "runtime");
        socket_ = (dir_ / "native").string();
        const std::string home = "HOME=" + dir_.string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string();
        const std::string protocol = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        std::vector<std::string> args = {binary,
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--disable-shm=yes",
                                         "--log-target=stderr",
                                         "--log-level=error",
                                         "--load=module-null-sink sink_name=corvane_test",
                                         "--load=" + protocol};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> envStrings = {home, runtime, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : envStrings) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = 0;
            return;
        }
        for (int i = 0; i < 400 && !std::filesystem::exists(socket_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~PrivatePulseServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT); // a server a test stopped must run to end
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool ready() const { return pid_ > 0 && std::filesystem::exists(socket_); }
    // Sends the server a signal: SIGKILL (the server goes away), SIGSTOP (it hangs), SIGCONT.
    void signal(int number) const {
        if (pid_ > 0) {
            ::kill(pid_, number);
        }
    }
    std::string server() const { return "unix:" + socket_; }

private:
    pid_t pid_ = 0;
    std::filesystem::path dir_;
    std::string socket_;
};

} // namespace audiotest
