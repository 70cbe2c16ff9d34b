#pragma once
// Helpers shared by the engine tests: an observer that records what one engine reports, and
// waiting on the main loop.
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace enginetest {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Shorter answer time limits for the engines started within the scope: a silent server is given
// up in seconds instead of the program's half a minute.
class ScopedAnswerTimeLimits {
public:
    ScopedAnswerTimeLimits(double headSeconds, double silenceSeconds) {
        StreamEngine::setAnswerTimeLimits(headSeconds, silenceSeconds);
    }
    ~ScopedAnswerTimeLimits() {
        StreamEngine::setAnswerTimeLimits(kAnswerHeadSeconds, kAnswerSilenceSeconds);
    }
    ScopedAnswerTimeLimits(const ScopedAnswerTimeLimits&) = delete;
    ScopedAnswerTimeLimits& operator=(const ScopedAnswerTimeLimits&) = delete;
};

// Generous: the tests must not flake on a loaded two-core machine.
constexpr double kWait = 30.0;

// Records the status posts (the state read when each post runs on the main thread), the
// metadata texts and the alerts of one engine.
class EngineRecorder {
public:
    explicit EngineRecorder(const std::shared_ptr<StreamEngine>& engine) : engine_(engine.get()) {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(this, SEStatusChangedNotification, engine_, [this](const platform::Notification&) {
            // Main thread.
            const int s = engine_->state();
            std::lock_guard<std::mutex> guard(mutex_);
            if (states_.empty() || states_.back() != s)
                states_.push_back(s);
            posts_++;
        });
        center.addObserver(this, SEUpdateMetadataNotification, engine_,
                           [this](const platform::Notification& n) {
                               // Stream thread, engine lock held: copy and return.
                               std::lock_guard<std::mutex> guard(mutex_);
                               metadata_.push_back(n.value("metadata"));
                           });
        center.addObserver(this, SEPresentAlertWithTitleNotification, engine_,
                           [this](const platform::Notification& n) {
                               std::lock_guard<std::mutex> guard(mutex_);
                               alerts_.emplace_back(n.value("title"), n.value("message"));
                           });
    }
    ~EngineRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

    std::vector<int> states() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return states_;
    }
    int posts() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return posts_;
    }
    std::vector<std::string> metadata() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return metadata_;
    }
    std::vector<std::pair<std::string, std::string>> alerts() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return alerts_;
    }
    bool sawState(int s) const {
        for (int v : states())
            if (v == s)
                return true;
        return false;
    }
    bool sawMetadataContaining(const std::string& text) const {
        for (const auto& m : metadata())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    const StreamEngine* engine_;
    mutable std::mutex mutex_;
    std::vector<int> states_;
    int posts_ = 0;
    std::vector<std::string> metadata_;
    std::vector<std::pair<std::string, std::string>> alerts_;
};

inline bool waitFor(const std::function<bool()>& predicate, double seconds = kWait) {
    return platform::runMainLoopUntil(predicate, seconds);
}

// The queued status posts of a finished engine, delivered.
inline void drainMainQueue() {
    platform::runMainLoopFor(0.05);
}

// True when `seen` is `expected` with some entries left out (posts queued from other threads
// run later, when the state may have moved on, so a fast change can be observed twice as the
// later state).
inline bool isSubsequence(const std::vector<int>& seen, const std::vector<int>& expected) {
    size_t j = 0;
    for (int s : seen) {
        while (j < expected.size() && expected[j] != s)
            ++j;
        if (j == expected.size())
            return false;
        ++j;
    }
    return true;
}

struct WavInfo {
    bool valid = false;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataBytes = 0;

    // How much audio the file holds.
    double seconds() const {
        return double(dataBytes) / (double(sampleRate) * channels * (bitsPerSample / 8));
    }
};

// Reads the format chunk and the data size of a PCM WAV file.
inline WavInfo readWav(const std::string& path) {
    WavInfo info;
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::string(riff, 4) != "RIFF" || std::string(riff + 8, 4) != "WAVE")
        return info;
    char header[8];
    while (in.read(header, 8)) {
        const std::string id(header, 4);
        uint32_t size = 0;
        std::memcpy(&size, header + 4, 4);
        if (id == "fmt ") {
            std::vector<char> fmt(size);
            if (!in.read(fmt.data(), size) || size < 16)
                return info;
            std::memcpy(&info.channels, fmt.data() + 2, 2);
            std::memcpy(&info.sampleRate, fmt.data() + 4, 4);
            std::memcpy(&info.bitsPerSample, fmt.data() + 14, 2);
        } else if (id == "data") {
            info.dataBytes = size;
            info.valid = info.sampleRate != 0;
            return info;
        } else {
            in.seekg(size, std::ios::cur);
        }
    }
    return info;
}

} // namespace enginetest
