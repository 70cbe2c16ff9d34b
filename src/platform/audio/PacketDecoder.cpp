/*
 * Turns compressed audio into interleaved signed 16-bit PCM with libavcodec and libswresample.
 * Described packets go through decodePackets, which reads each packet's frame header in
 * followFormat and reopens the codec context when the codec, layer, sample rate or channel count
 * changes. Raw byte runs go through decodeBytes, where a libavcodec parser cuts frames. Both paths
 * end in decodeOne, which sends a packet and pulls every ready frame through receiveFrames into
 * convert. convert fixes the output format from the first usable frame and rebuilds the resampler
 * whenever the input differs from what it was built for, while problems only raise errors_.
 */
#include "platform/audio/PacketDecoder.h"

#include "platform/audio/FrameHeader.h"
#include "platform/foundation/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstring>

namespace platform::audio {

namespace {

// Maps the container's format IDs to libavcodec codec IDs; all three AAC IDs share the one AAC
// decoder. Any other ID answers AV_CODEC_ID_NONE, which create() reports as an error.
int codecFor(uint32_t formatID) {
    if (formatID == kFormatMPEGLayer3) {
        return AV_CODEC_ID_MP3;
    }
    if (formatID == kFormatMPEGLayer2) {
        return AV_CODEC_ID_MP2;
    }
    if (formatID == kFormatMPEG4AAC || formatID == kFormatMPEG4AAC_HE || formatID == kFormatMPEG4AAC_HE_V2) {
        return AV_CODEC_ID_AAC;
    }
    return AV_CODEC_ID_NONE;
}

// Chooses from a parsed frame header: ADTS means AAC; otherwise it is MPEG audio, where layer 2
// means MP2 and every other layer value goes to the MP3 decoder.
int codecFor(const FrameHeader& h) {
    if (h.kind == FrameKind::ADTS) {
        return AV_CODEC_ID_AAC;
    }
    return h.layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3;
}

} // namespace

std::unique_ptr<PacketDecoder> PacketDecoder::create(uint32_t formatID, const std::vector<uint8_t>& cookie,
                                                     std::string* error) {
    // Checks that libavcodec has a decoder before allocating anything, so an unsupported format
    // fails with its own message.
    const int id = codecFor(formatID);
    if (id == AV_CODEC_ID_NONE || !avcodec_find_decoder(AVCodecID(id))) {
        *error = "no decoder for this format";
        return nullptr;
    }
    // The constructor is private; the unique_ptr frees the half-built object on each early return,
    // and the destructor copes with members still null.
    std::unique_ptr<PacketDecoder> d(new PacketDecoder);
    d->packet_ = av_packet_alloc();
    d->frame_ = av_frame_alloc();
    if (!d->packet_ || !d->frame_) {
        *error = "out of memory";
        return nullptr;
    }
    if (!d->openCodec(id, cookie, error)) {
        return nullptr;
    }
    return d;
}

bool PacketDecoder::openCodec(int codecID, const std::vector<uint8_t>& cookie, std::string* error) {
    // Frees any earlier context first, so followFormat can swap codecs mid-stream. If any step
    // below fails, codec_ is left null, which decodePackets and decodeBytes treat as having no
    // decoder.
    avcodec_free_context(&codec_);
    const AVCodec* codec = avcodec_find_decoder(AVCodecID(codecID));
    if (!codec) {
        *error = "no decoder for this format";
        return false;
    }
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_) {
        *error = "out of memory";
        return false;
    }
    if (!cookie.empty()) {
        // libavcodec reads extradata with AV_INPUT_BUFFER_PADDING_SIZE bytes past its end, which
        // av_mallocz zeroes. If this allocation fails, the decoder is opened without the cookie.
        codec_->extradata = static_cast<uint8_t*>(av_mallocz(cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (codec_->extradata) {
            std::memcpy(codec_->extradata, cookie.data(), cookie.size());
            codec_->extradata_size = int(cookie.size());
        }
    }
    if (const int rc = avcodec_open2(codec_, codec, nullptr); rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        *error = std::string("cannot open the decoder: ") + text;
        avcodec_free_context(&codec_);
        return false;
    }
    return true;
}

void PacketDecoder::followFormat(const uint8_t* data, uint32_t size) {
    FrameHeader h;
    // A packet whose header does not parse keeps the current decoder, including one opened from a
    // cookie.
    if (!parseFrameHeader(data, size, &h)) {
        return;
    }
    // The first parsed header (lastKind_ still -1) never counts as a change; it only records the
    // format, and the codec check below decides whether to reopen.
    const bool changed = lastKind_ >= 0 && (lastKind_ != int(h.kind) || lastLayer_ != h.layer ||
                                            lastSampleRate_ != h.sampleRate || lastChannels_ != h.channels);
    lastKind_ = int(h.kind);
    lastLayer_ = h.layer;
    lastSampleRate_ = h.sampleRate;
    lastChannels_ = h.channels;
    const int codec = codecFor(h);
    // The decoder is also reopened when the open codec differs from the header, even with no
    // change. For example, the container says Layer III but the first header says layer 2: the MP3
    // codec_id is not MP2, so an MP2 decoder is opened, with no cookie.
    if (codec_ && int(codec_->codec_id) == codec && !changed) {
        return;
    }
    // An encoder that restarted with another codec, sample rate or channel count: a fresh
    // decoder for the new frames. The output format stays; the resampler converts to it.
    std::string error;
    if (!openCodec(codec, {}, &error)) {
        platform::log("Audio decoder: %s", error.c_str());
        // codec_ is now null, so decodePackets skips this packet. The next parseable header tries
        // to open a decoder again, because the codec_ check above fails.
        ++errors_;
    }
}

PacketDecoder::~PacketDecoder() {
    if (parser_) {
        av_parser_close(parser_);
    }
    avcodec_free_context(&codec_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    swr_free(&swr_);
}

void PacketDecoder::decodePackets(const uint8_t* data, uint32_t bytes, const PacketDescription* descs,
                                  uint32_t count, std::vector<int16_t>* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const PacketDescription& d = descs[i];
        // The sum is done in 64 bits so that offset plus size cannot wrap past the check. Example:
        // bytes 1000, offset 900, size 200 gives 1100 > 1000, so the packet is skipped.
        if (d.startOffset < 0 || d.dataByteSize == 0 || uint64_t(d.startOffset) + d.dataByteSize > bytes) {
            ++errors_;
            continue;
        }
        // The header is followed before decoding, so a codec change takes effect on the very
        // packet that shows it.
        followFormat(data + d.startOffset, d.dataByteSize);
        if (!codec_) {
            ++errors_;
            continue;
        }
        decodeOne(data + d.startOffset, int(d.dataByteSize), out);
    }
}

void PacketDecoder::decodeBytes(const uint8_t* data, size_t bytes, std::vector<int16_t>* out) {
    if (!codec_) {
        ++errors_;
        return;
    }
    // The framer is made for whatever codec is open and kept across calls; that is how a partial
    // frame survives to the next run.
    if (!parser_) {
        parser_ = av_parser_init(codec_->codec_id);
        if (!parser_) {
            ++errors_;
            return;
        }
    }
    while (bytes > 0) {
        uint8_t* packet = nullptr;
        int packetSize = 0;
        // The parser may take bytes without giving a packet (it buffers a partial frame), or give
        // a packet built from earlier bytes. Advancing by used and decoding only when packetSize >
        // 0 handles both.
        const int used = av_parser_parse2(parser_, codec_, &packet, &packetSize, data, int(bytes),
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            ++errors_;
            return;
        }
        data += used;
        bytes -= size_t(used);
        if (packetSize > 0) {
            decodeOne(packet, packetSize, out);
        }
        // If it neither consumed nor produced anything, stop rather than loop forever on the same
        // bytes.
        if (used == 0 && packetSize == 0) {
            break;
        }
    }
}

void PacketDecoder::drain(std::vector<int16_t>* out) {
    if (parser_) {
        // An empty input tells the framer that no more bytes follow: it hands out what it holds.
        for (int i = 0; i < 4; ++i) {
            uint8_t* packet = nullptr;
            int packetSize = 0;
            av_parser_parse2(parser_, codec_, &packet, &packetSize, nullptr, 0, AV_NOPTS_VALUE,
                             AV_NOPTS_VALUE, 0);
            if (packetSize <= 0) {
                break;
            }
            decodeOne(packet, packetSize, out);
        }
        // The framer cannot take bytes after being drained; start a fresh one for the next run.
        av_parser_close(parser_);
        parser_ = nullptr;
    }
    // Skipped when the output rate equals the last input rate, where the resampler only changes
    // format and channels.
    if (swr_ && outRate_ != swrInRate_) {
        // A resampler keeps a few samples back; let them out.
        const int room = 4096;
        const size_t base = out->size();
        // Grows out by 4096 frames times the output channel count and converts straight into that
        // space. It then shrinks to the frames actually produced; a negative return keeps none.
        out->resize(base + size_t(room) * size_t(outChannels_));
        auto* dst = reinterpret_cast<uint8_t*>(out->data() + base);
        const int got = swr_convert(swr_, &dst, room, nullptr, 0);
        out->resize(base + size_t(got > 0 ? got : 0) * size_t(outChannels_));
    }
}

void PacketDecoder::reset() {
    if (parser_) {
        av_parser_close(parser_);
        parser_ = nullptr;
    }
    if (codec_) {
        avcodec_flush_buffers(codec_);
    }
    // Dropping the resampler keeps its buffered tail out of the next run. outRate_, outChannels_
    // and the last header fields stay, so the next frame is converted to the same output and the
    // codec is not reopened by the reset alone.
    swr_free(&swr_);
    swrInRate_ = 0;
    swrInFormat_ = -1;
}

void PacketDecoder::decodeOne(const uint8_t* data, int size, std::vector<int16_t>* out) {
    // Not reference-counted: the decoder copies what it keeps.
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = size;
    // If the decoder's output is full (EAGAIN), its frames are pulled out first and the packet is
    // sent once more. A second refusal counts as an error.
    int rc = avcodec_send_packet(codec_, packet_);
    if (rc == AVERROR(EAGAIN)) {
        receiveFrames(out);
        rc = avcodec_send_packet(codec_, packet_);
    }
    // Clears the borrowed pointer so the packet no longer refers to the caller's buffer.
    packet_->data = nullptr;
    packet_->size = 0;
    if (rc < 0) {
        ++errors_;
        if (rc == AVERROR_EOF) {
            // EOF means the decoder is in draining state; flushing lets it take packets again on
            // later calls.
            avcodec_flush_buffers(codec_);
        }
        return;
    }
    receiveFrames(out);
}

void PacketDecoder::receiveFrames(std::vector<int16_t>* out) {
    for (;;) {
        const int rc = avcodec_receive_frame(codec_, frame_);
        if (rc < 0) {
            // EAGAIN and EOF are the normal ends of the loop. A frame that cannot be converted is
            // counted and dropped, and the loop goes on.
            if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
                ++errors_;
            }
            return;
        }
        if (!convert(frame_, out)) {
            ++errors_;
        }
        av_frame_unref(frame_);
    }
}

bool PacketDecoder::convert(const AVFrame* frame, std::vector<int16_t>* out) {
    const int inChannels = frame->ch_layout.nb_channels;
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || inChannels <= 0) {
        return false;
    }
    // The first frame that passes the check above fixes the output for the decoder's life. For
    // example, first a 44100 Hz stereo frame, then a 22050 Hz mono frame: the resampler is rebuilt
    // for 22050 mono in and 44100 stereo out.
    if (outRate_ == 0) {
        outRate_ = frame->sample_rate;
        outChannels_ = inChannels;
    }
    // Only a native-order layout has a bit mask; other orders compare as 0, so a change between
    // them shows up only through the channel count.
    const uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    if (!swr_ || swrInRate_ != frame->sample_rate || swrInFormat_ != frame->format ||
        swrInChannels_ != inChannels || swrInLayoutMask_ != mask) {
        swr_free(&swr_);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, outChannels_);
        AVChannelLayout inLayout;
        // A layout of unspecified order cannot guide the remix, so it is replaced by the default
        // layout for its channel count.
        if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0 ||
            inLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_uninit(&inLayout);
            av_channel_layout_default(&inLayout, inChannels);
        }
        const int rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, outRate_, &inLayout,
                                           AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        // On failure swr_ is null, so the next frame tries to build it again.
        if (rc < 0 || swr_init(swr_) < 0) {
            swr_free(&swr_);
            return false;
        }
        swrInRate_ = frame->sample_rate;
        swrInFormat_ = frame->format;
        swrInChannels_ = inChannels;
        swrInLayoutMask_ = mask;
    }
    // Gives an upper bound for this input plus what the resampler holds, so the conversion below
    // stays inside the space reserved. For example, 1152 samples going from 44100 Hz to 48000 Hz
    // need about 1254 frames plus the buffered delay.
    const int room = swr_get_out_samples(swr_, frame->nb_samples);
    if (room <= 0) {
        return true;
    }
    const size_t base = out->size();
    out->resize(base + size_t(room) * size_t(outChannels_));
    auto* dst = reinterpret_cast<uint8_t*>(out->data() + base);
    const int got =
        swr_convert(swr_, &dst, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    // The vector holds interleaved samples, so it is trimmed to frames produced times channels.
    out->resize(base + size_t(got > 0 ? got : 0) * size_t(outChannels_));
    return got >= 0;
}

} // namespace platform::audio
