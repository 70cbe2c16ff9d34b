/*
 * Loads a 16-bit PCM WAV file whole into interleaved samples and plays it on a thread of its own
 * into the sink chooseSink() picks. play() opens the sink through prepareToPlay() and then starts
 * run(). run() writes the samples in steps sized by the sink, one pass plus numberOfLoops_ more,
 * and waits in waitForSink() between steps. The sink's wake function and stop() both set woken_
 * under wakeMutex_ and notify wakeCondition_, which is what ends those waits. After the last pass,
 * run() drains the sink, then discards, closes and releases it, so a later play() opens a new one.
 */
#include "platform/audio/SoundFilePlayer.h"

#include "platform/audio/AudioSink.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform::audio {

namespace {

// Reads four bytes as a little-endian value: the bytes 01 02 03 04 give 0x04030201.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace

std::unique_ptr<SoundFilePlayer> SoundFilePlayer::initWithContentsOfURL(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The RIFF header is 12 bytes: "RIFF", a 32-bit size that is not checked, and "WAVE". The
    // chunks start after it.
    if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return nullptr;
    std::unique_ptr<SoundFilePlayer> player(new SoundFilePlayer);
    bool haveFormat = false;
    size_t at = 12;
    // Walks the chunks. Each has a 4-byte id and a 4-byte little-endian body size, then the body,
    // padded to an even length.
    while (at + 8 <= bytes.size()) {
        const uint32_t size = le32(b + at + 4);
        const size_t body = at + 8;
        // Written as a subtraction so that a huge size cannot overflow; a chunk that claims more
        // bytes than remain rejects the whole file.
        if (size > bytes.size() - body)
            return nullptr;
        // The fmt body holds the format tag at offset 0, channels at 2, rate at 4 and bits per
        // sample at 14. A fmt chunk shorter than 16 bytes is skipped.
        if (std::memcmp(b + at, "fmt ", 4) == 0 && size >= 16) {
            const uint16_t format = le16(b + body);
            player->channels_ = le16(b + body + 2);
            player->sampleRate_ = static_cast<int>(le32(b + body + 4));
            const uint16_t bits = le16(b + body + 14);
            // Only PCM (tag 1), 16-bit, mono or stereo, from 8000 to 192000 Hz is accepted.
            if (format != 1 || bits != 16 || player->channels_ < 1 || player->channels_ > 2 ||
                player->sampleRate_ < 8000 || player->sampleRate_ > 192000)
                return nullptr;
            haveFormat = true;
        } else if (std::memcmp(b + at, "data", 4) == 0 && haveFormat) {
            // A data chunk before fmt is skipped, and a later data chunk replaces an earlier one.
            // size / 2 drops an odd trailing byte.
            player->samples_.resize(size / 2);
            for (size_t i = 0; i < player->samples_.size(); ++i)
                player->samples_[i] = static_cast<int16_t>(le16(b + body + 2 * i));
        }
        // An odd-sized chunk carries one pad byte: a 7-byte chunk at 12 puts the next chunk at 12
        // + 8 + 7 + 1 = 28.
        at = body + size + (size & 1);
    }
    // Drops a trailing partial frame: 5 stereo samples give 2 frames, trimmed back to 4 samples.
    const size_t frames = player->channels_ ? player->samples_.size() / static_cast<size_t>(player->channels_) : 0;
    if (!haveFormat || frames == 0)
        return nullptr;
    player->samples_.resize(frames * static_cast<size_t>(player->channels_));
    return player;
}

// Joins the thread before the samples and the sink it uses are destroyed.
SoundFilePlayer::~SoundFilePlayer() {
    stop();
}

double SoundFilePlayer::duration() const {
    // channels_ is at least 1 for any player the factory returns. For example, 88200 stereo
    // samples at 44100 Hz last 1 second.
    return static_cast<double>(samples_.size()) / channels_ / sampleRate_;
}

bool SoundFilePlayer::prepareToPlay() {
    // When a sink is already open or playing, the current sink is kept.
    if (sink_ || playing_)
        return true;
    std::unique_ptr<AudioSink> sink;
    // Becomes the sink's wake function. It sets woken_ under the mutex before notifying, so a
    // waitForSink that has not yet begun to wait sees the flag and does not sleep.
    const auto wake = [this] {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        woken_ = true;
        wakeCondition_.notify_all();
    };
    if (openSink(chooseSink(), sampleRate_, channels_, wake, &sink) != kNoErr || !sink) {
        logLine("Sound player: no output");
        return false;
    }
    sink_ = std::move(sink);
    return true;
}

bool SoundFilePlayer::play() {
    if (playing_)
        return true;
    // A thread that ended on its own after the last pass leaves playing_ false but thread_ still
    // joinable. It must be joined before thread_ is assigned again, because assigning to a
    // joinable std::thread terminates the program.
    join();
    if (!prepareToPlay())
        return false;
    // Cleared before the thread starts, so that an earlier stop() does not end this run at once.
    stopRequested_ = false;
    playing_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Sets both flags under wakeMutex_, so a waitForSink between its checks and its wait cannot miss
// them, then joins. The thread itself closes and releases the sink before it ends.
void SoundFilePlayer::stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopRequested_ = true;
        woken_ = true;
    }
    wakeCondition_.notify_all();
    join();
    playing_ = false;
}

void SoundFilePlayer::join() {
    if (thread_.joinable())
        thread_.join();
}

// Clears woken_ before asking the sink, so a wake that arrives between the question and the wait
// is not lost. It then sleeps until woken or until wakeAt, and asks again.
bool SoundFilePlayer::waitForSink(bool drain, uint64_t written, uint64_t wanted) {
    using Clock = AudioSink::Clock;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(wakeMutex_);
            woken_ = false;
        }
        // The sink is asked without wakeMutex_: its wake function takes that mutex on the sound
        // server's thread while the sink holds its own lock.
        if (sink_->failed()) {
            return false;
        }
        // time_point::max() means the sink names no deadline, so the wait has no timeout.
        Clock::time_point wakeAt = sink_->nextWake();
        if (drain) {
            if (sink_->drained()) {
                return true;
            }
            // Frames still to be heard bound the sleep: with 4410 unplayed frames at 44100 Hz it
            // sleeps at most 0.1 s plus 1 ms, then asks drained() again. Taking the min with
            // written keeps the subtraction from wrapping.
            const uint64_t played = std::min(sink_->playedFrames(), written);
            wakeAt = std::min(wakeAt, Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                        double(written - played) / sampleRate_ + 0.001)));
        } else if (sink_->writableFrames() >= std::max<uint64_t>(wanted, 1)) {
            // At least wanted frames, and at least one, fit into the sink.
            return true;
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        // Read under the lock, because stop() sets it and woken_ under the same lock.
        if (stopRequested_) {
            return false;
        }
        // Skips the wait when a wake has come since woken_ was cleared.
        if (!woken_) {
            if (wakeAt == Clock::time_point::max()) {
                wakeCondition_.wait(lock);
            } else {
                wakeCondition_.wait_until(lock, wakeAt);
            }
        }
    }
}

void SoundFilePlayer::run() {
    const size_t channels = static_cast<size_t>(channels_);
    const size_t frames = samples_.size() / channels;
    bool failed = false;
    uint64_t written = 0;
    // pass runs from 0 to numberOfLoops_ inclusive and is read again each pass: a value of 2 gives
    // three passes.
    for (int pass = 0; !stopRequested_ && !failed && pass <= numberOfLoops_.load(); ++pass) {
        passes_.fetch_add(1);
        for (size_t frame = 0; frame < frames && !stopRequested_;) {
            // A whole step of the sink's (or the rest of the pass) at a time.
            const uint64_t step = sink_->requestFrames();
            // Waits for room for seven eighths of a step. With a step of 1024 and 5000 frames left
            // it waits for 896 free frames; near the end it waits only for the frames that remain.
            if (!waitForSink(false, written, std::min<uint64_t>(frames - frame, step - step / 8))) {
                // A false return caused by stop() is not counted as a failure; one caused by the
                // sink is.
                failed = !stopRequested_;
                break;
            }
            // Writes as much as fits, but never past the end of the pass.
            const size_t n = std::min<size_t>(size_t(sink_->writableFrames()), frames - frame);
            if (sink_->write(samples_.data() + frame * channels, n) != kNoErr) {
                failed = true;
                break;
            }
            frame += n;
            written += n;
        }
    }
    // Drains only after a natural end. After a stop or a failure, frames that were written but not
    // yet heard are discarded.
    if (!stopRequested_ && !failed) {
        sink_->startDrain();
        waitForSink(true, written, 0);
    }
    // The sink is released on this thread. playing_ turns false only afterwards, so isPlaying() is
    // still true while the sink is being torn down.
    sink_->discard();
    sink_->close();
    sink_.reset();
    playing_ = false;
}

} // namespace platform::audio
