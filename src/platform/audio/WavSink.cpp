/*
 * Writes PCM samples to a WAV file and keeps the 44-byte header in step with the data written so
 * far, then hands every write on to NullSink for pacing. open() creates the file and writes a
 * header with no data. Each write() appends samples and rewrites the header, and close() rewrites
 * it once more before closing. Once the data would pass kMaxDataBytes, samples are no longer
 * stored but NullSink still paces them.
 */
#include "platform/audio/WavSink.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::audio {
namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Little-endian: 0x11223344 is stored as 44 33 22 11.
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The RIFF sizes are 32-bit; a file never claims more than fits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

} // namespace

Status WavSink::open(int sampleRate, int channels, WakeFunction wake) {
    if (sampleRate <= 0 || channels <= 0 || channels > 8) {
        return kStatusInvalidParameter;
    }
    // Closes an earlier file first, which brings its header up to date.
    close();
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
        platform::log("WAV output: cannot open %s: %s", path_.c_str(), std::strerror(errno));
        return kStatusSinkFailed;
    }
    sampleRate_ = sampleRate;
    channels_ = channels;
    dataBytes_ = 0;
    NullSink::open(sampleRate, channels, std::move(wake));
    if (!writeHeader()) {
        close();
        return kStatusSinkFailed;
    }
    return kNoErr;
}

bool WavSink::writeHeader() {
    uint8_t h[44];
    // Clamped so that the RIFF size, 36 + data, stays within 32 bits.
    const uint32_t data = uint32_t(std::min(dataBytes_, kMaxDataBytes));
    // For stereo, 4 bytes per frame, so the byte rate at 44100 Hz is 176400.
    const uint32_t blockAlign = uint32_t(channels_) * 2;
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, uint32_t(channels_));
    put32(h + 24, uint32_t(sampleRate_));
    put32(h + 28, uint32_t(sampleRate_) * blockAlign);
    put16(h + 32, blockAlign);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    // Seeks back to rewrite the header, then to the end so the next samples append. The flush puts
    // the header into the file as well.
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h &&
           std::fseek(file_, 0, SEEK_END) == 0 && std::fflush(file_) == 0;
}

Status WavSink::write(const int16_t* samples, size_t frames) {
    if (!file_) {
        return kStatusSinkFailed;
    }
    const size_t bytes = frames * size_t(channels_) * 2;
    // A block that would pass the limit is left out whole rather than cut, yet NullSink still
    // receives it.
    if (dataBytes_ + bytes <= kMaxDataBytes) {
        // WAV data is little-endian, as this machine is.
        if (std::fwrite(samples, 1, bytes, file_) != bytes) {
            platform::log("WAV output: write to %s failed", path_.c_str());
            return kStatusSinkFailed;
        }
        dataBytes_ += bytes;
        if (!writeHeader()) {
            return kStatusSinkFailed;
        }
    }
    return NullSink::write(samples, frames);
}

void WavSink::close() {
    if (file_) {
        writeHeader();
        std::fclose(file_);
        file_ = nullptr;
    }
}

} // namespace platform::audio
