// StreamEngine: the read handler. Splits the HTTP response into the ICY head, in-band metadata
// blocks and audio bytes, and hands the audio to the parser. Stream thread only.
//
// A response comes in one of two forms:
//   A) an HTTP response whose header fields carry "icy-metaint"; the body is the stream;
//   B) an "ICY 200 OK" answer, which the HTTP layer hands on as body bytes: the body starts with
//      that status line and head lines up to an empty line, one of them "icy-metaint:N".
// When the interval N is known, the stream is N audio bytes, one metadata block (a length byte L
// and L*16 bytes of text), N audio bytes, and so on.
#include "engine/StreamEngine.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <chrono>
#include <cstring>
#include <limits>

using platform::audio::AudioFileStream;
using platform::net::HTTPReadStream;

void StreamerFileStreamPropertyProc(void* inClientData, AudioFileStream* inAudioFileStream,
                                    uint32_t inPropertyID, uint32_t* ioFlags);
void StreamerFileStreamPacketsProc(void* inClientData, uint32_t inNumberBytes, uint32_t inNumberPackets,
                                   const void* inInputData,
                                   const platform::audio::PacketDescription* inPacketDescriptions);

namespace {

// Head lines of "ICY 200 OK" answers are short; a longer one is not read.
constexpr size_t kMaxIcyHeadLine = 4096;

bool isValidUtf8(const uint8_t* bytes, size_t length) {
    size_t i = 0;
    while (i < length) {
        const uint8_t c = bytes[i];
        size_t extra;
        uint32_t codePoint;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            codePoint = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            codePoint = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= length)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t cc = bytes[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000) ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// The integer at the start of a text: leading white space skipped, an optional sign, digits up
// to the first other character; 0 when there are none, clamped to the range of int.
int intValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

// Metadata blocks are whatever bytes the server sent: UTF-8 from most servers, Latin-1 from
// older ones. Hand on UTF-8 either way, without the zero bytes that pad the block.
std::string metadataText(const std::string& raw) {
    size_t length = raw.size();
    while (length > 0 && raw[length - 1] == '\0')
        --length;
    const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data());
    if (isValidUtf8(bytes, length))
        return raw.substr(0, length);
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[i];
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

// The error a failed response ends the engine with: its cause, as the listener would say it.
// A server that falls silent once audio has come has lost the stream rather than not answered.
StreamerErrorCode errorForFailure(platform::net::StreamFailure failure, bool audioArrived) {
    using platform::net::StreamFailure;
    switch (failure) {
    case StreamFailure::TLSVerification:
        return StreamerErrorTLSVerification;
    case StreamFailure::TooManyRedirects:
        return StreamerErrorTooManyRedirects;
    case StreamFailure::RefusedRedirect:
        return StreamerErrorRedirectRefused;
    case StreamFailure::CouldNotConnect:
        return StreamerErrorNetworkConnection;
    case StreamFailure::HostNotFound:
        return StreamerErrorHostNotFound;
    case StreamFailure::NoAnswer:
        return audioArrived ? StreamerErrorConnectionLost : StreamerErrorNoAnswer;
    case StreamFailure::ConnectionLost:
        return StreamerErrorConnectionLost;
    case StreamFailure::NotAnAnswer:
    case StreamFailure::Network:
    case StreamFailure::None:
        break;
    }
    return StreamerErrorNoAudioData;
}

bool isSuccessStatus(int status) {
    return status >= 200 && status <= 299;
}

} // namespace

uint32_t StreamEngine::hintForMIMEType(const std::string& mimeType) {
    using namespace platform::audio;
    if (mimeType == "audio/mpeg")
        return kFileTypeMP3;
    if (mimeType == "audio/x-wav")
        return kFileTypeWAVE;
    if (mimeType == "audio/x-aiff")
        return kFileTypeAIFF;
    if (mimeType == "audio/x-m4a")
        return kFileTypeM4A;
    if (mimeType == "audio/mp4")
        return kFileTypeMPEG4;
    if (mimeType == "audio/x-caf")
        return kFileTypeCAF;
    if (mimeType == "audio/aac" || mimeType == "audio/aacp")
        return kFileTypeAAC_ADTS;
    return kFileTypeMP3;
}

void StreamEngine::updateMetaData(const std::string& metaData) {
    platform::NotificationCenter::defaultCenter().post(SEUpdateMetadataNotification, this,
                                                       {{"metadata", metadataText(metaData)}});
}

void StreamEngine::handleReadFromStream(HTTPReadStream* aStream, uint32_t eventType) {
    if (aStream != stream.get())
        return; // an event of an earlier, closed request

    if (eventType == platform::net::kEventErrorOccurred) {
        failWithErrorCode(errorForFailure(stream->failure(), bitRate_.load() != 0));
        return;
    }

    // An error page is not the stream, even when its body looks like audio.
    if (const int status = stream->statusCode(); status != 0 && !isSuccessStatus(status) &&
                                                 (eventType == platform::net::kEventHasBytesAvailable ||
                                                  eventType == platform::net::kEventEndEncountered)) {
        failWithErrorCode(StreamerErrorHTTPStatus);
        return;
    }

    if (eventType == platform::net::kEventEndEncountered) {
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            if (isFinishing())
                return;
        }
        // A partly filled buffer still goes to the queue; at the end of a short response it
        // is what starts it.
        if (bytesFilled > 0) {
            if (state_.load() == StreamerStateWaitingForData)
                setState(StreamerStateFlushingEnd);
            enqueueBuffer();
        }
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (state_.load() == StreamerStateWaitingForData) {
            failWithErrorCode(StreamerErrorNoAudioData);
        } else if (isFinishing()) {
            return;
        } else if (audioQueue && state_.load() == StreamerStateWaitingForQueueStart) {
            // The queue has been told to start and has not yet said that it plays: stopping it
            // now would end a short stream (a clip of a second) before it was ever reported
            // playing. The stream thread stops it once it has played everything.
            endOfResponse = true;
        } else if (audioQueue) {
            if (state_.load() == StreamerStateBuffering) {
                // The queue was paused to wait for more audio, and none will come: a paused
                // queue would never play out what it holds, so it would never report its stop.
                err.store(audioQueue->start());
                if (err.load() != 0) {
                    failWithErrorCode(StreamerErrorQueueStart);
                    return;
                }
            }
            endResponse();
        } else {
            setState(StreamerStateStopped);
            stopReason = StreamerStopEndOfStream;
        }
        return;
    }

    if (eventType != platform::net::kEventHasBytesAvailable)
        return;

    if (!httpHeaders)
        httpHeaders = stream->allHeaderFields();

    if (!audioFileStream) {
        std::string contentType;
        if (auto field = httpHeaders->find("Content-Type"); field != httpHeaders->end())
            contentType = field->second;
        err.store(AudioFileStream::open(this, StreamerFileStreamPropertyProc, StreamerFileStreamPacketsProc,
                                        hintForMIMEType(contentType), &audioFileStream));
        if (err.load() != 0) {
            failWithErrorCode(StreamerErrorFileStreamOpen);
            return;
        }
    }

    uint8_t bytes[kChunkSize];
    uint8_t audioBytes[kChunkSize];
    long length = 0;
    uint32_t audioLength = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (isFinishing() || !stream->hasBytesAvailable())
            return;
        length = stream->read(bytes, kChunkSize);
        if (length == 0)
            return;
        if (length < 0) {
            failWithErrorCode(errorForFailure(stream->failure(), bitRate_.load() != 0));
            return;
        }
        if (bitRate_.load() == 0) {
            // bitRate_ is set by the first audio packet.
            const auto now = std::chrono::steady_clock::now();
            if (bytesWithoutAudio == 0)
                firstByteWithoutAudioAt = now;
            bytesWithoutAudio += static_cast<uint64_t>(length);
            if (bytesWithoutAudio > kNoAudioByteBudget ||
                now - firstByteWithoutAudioAt > std::chrono::duration<double>(kNoAudioSeconds)) {
                failWithErrorCode(StreamerErrorNoAudioData);
                return;
            }
        }

        // Head detection, until an interval is known.
        if (metaDataInterval.load() == 0 && stream->statusCode() == 200) {
            const bool icyStatusLine =
                length >= 10 && isValidUtf8(bytes, 10) &&
                equalsIgnoringCase(std::string(reinterpret_cast<char*>(bytes), 10), "ICY 200 OK");
            if (icyStatusLine) {
                foundIcyStart = true;
            } else {
                const auto server = httpHeaders->find("Server");
                if (server != httpHeaders->end() && server->second.rfind("Nanocaster", 0) == 0) {
                    platform::log("Wrong stream type - can not continue to parse");
                } else {
                    const auto field = httpHeaders->find("Icy-Metaint");
                    metaDataInterval.store(
                        field != httpHeaders->end() ? static_cast<uint32_t>(intValue(field->second)) : 0);
                    if (field != httpHeaders->end())
                        parsedHeaders = true;
                }
            }
        }

        // Head scan of form B, line by line. A line that does not end in this chunk is carried
        // over to the next one (servers and links split heads anywhere, also inside the
        // icy-metaint line or between the two line ends of the empty line).
        long streamStart = 0;
        if (foundIcyStart && !foundIcyEnd) {
            for (long i = 0; i < length; ++i) {
                icyHeadLine.push_back(static_cast<char>(bytes[i]));
                const size_t size = icyHeadLine.size();
                if (size < 2 || icyHeadLine[size - 2] != '\r' || icyHeadLine[size - 1] != '\n') {
                    // A line longer than any real head line says nothing we read; keep only its
                    // last two bytes (the last may be the CR of its end, and what is kept can
                    // never read as the empty line).
                    if (size > kMaxIcyHeadLine)
                        icyHeadLine.erase(0, size - 2);
                    continue;
                }
                icyHeadLine.resize(size - 2);
                if (icyHeadLine.empty()) {
                    foundIcyEnd = true;
                    parsedHeaders = true;
                    streamStart = i + 1;
                    break;
                }
                const auto* line = reinterpret_cast<const uint8_t*>(icyHeadLine.data());
                if (isValidUtf8(line, icyHeadLine.size())) {
                    const std::string& text = icyHeadLine;
                    const size_t colon = text.find(':');
                    if (colon != std::string::npos &&
                        equalsIgnoringCase(text.substr(0, colon), "icy-metaint")) {
                        // The value ends at the next colon, like every other part of the line.
                        const size_t next = text.find(':', colon + 1);
                        const std::string value = text.substr(
                            colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
                        metaDataInterval.store(static_cast<uint32_t>(intValue(value)));
                    }
                }
                icyHeadLine.clear();
            }
            if (foundIcyEnd)
                icyHeadLine.clear();
        }

        // Split into metadata and audio.
        if (parsedHeaders && streamStart < length) {
            const uint32_t interval = metaDataInterval.load();
            for (long i = streamStart; i < length; ++i) {
                const uint8_t byte = bytes[i];
                if (metaDataBytesRemaining > 0) {
                    metaDataString.push_back(static_cast<char>(byte));
                    if (--metaDataBytesRemaining == 0) {
                        updateMetaData(metaDataString);
                        dataBytesRead = 0;
                    }
                } else if (interval > 0 && dataBytesRead == interval) {
                    metaDataBytesRemaining = static_cast<uint32_t>(byte) * 16;
                    metaDataString.clear();
                    if (metaDataBytesRemaining == 0)
                        dataBytesRead = 0;
                } else {
                    ++dataBytesRead;
                    audioBytes[audioLength++] = byte;
                }
            }
        }
    }

    // Parse without the lock: the parser's callbacks take it themselves.
    const uint8_t* toParse = nullptr;
    uint32_t parseLength = 0;
    if (audioLength > 0) {
        toParse = audioBytes;
        parseLength = audioLength;
    } else if (metaDataInterval.load() == 0) {
        toParse = bytes;
        parseLength = static_cast<uint32_t>(length);
    } else {
        return;
    }
    // The discontinuity goes with the one parse that follows the parser's start, not with every
    // parse until a packet appears: a stream that opens with a tag frame gives no packet for a
    // while, and read in small pieces every later parse would drop the frame it holds.
    const uint32_t flags = discontinuous.exchange(false) ? platform::audio::kParseFlagDiscontinuity : 0;
    err.store(audioFileStream->parseBytes(parseLength, toParse, flags));
    if (err.load() != 0)
        failWithErrorCode(StreamerErrorParseBytes);
}

void StreamEngine::endResponse() {
    err.store(audioQueue->flush());
    if (err.load() != 0) {
        failWithErrorCode(StreamerErrorQueueFlush);
        return;
    }
    setState(StreamerStateStopping);
    stopReason = StreamerStopEndOfStream;
    err.store(audioQueue->stop(false)); // play out what the queue holds
    if (err.load() != 0)
        failWithErrorCode(StreamerErrorQueueStop);
}
