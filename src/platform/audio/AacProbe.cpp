/*
 * Decodes one ADTS frame with a fresh libavcodec AAC decoder to learn whether it carries SBR or
 * parametric stereo. Context, packet and frame are owned by deleters that free them on every
 * return, and the atomic counts each call that passes the input checks.
 */
#include "platform/audio/AacProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <memory>

namespace platform::audio {
namespace {

struct ContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

std::atomic<uint64_t> gProbesRun{0};

} // namespace

uint64_t aacProbesRun() {
    return gProbesRun.load();
}

bool probeAacExtensions(const uint8_t* frame, size_t bytes, int headerSampleRate, int headerChannels,
                        AacExtensions* out) {
    *out = {};
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    // Empty frames and frames over 65536 bytes are refused before counting or allocating.
    if (!codec || bytes == 0 || bytes > 1 << 16) {
        return false;
    }
    gProbesRun.fetch_add(1);
    std::unique_ptr<AVCodecContext, ContextDeleter> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> decoded(av_frame_alloc());
    if (!ctx || !packet || !decoded || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        return false;
    }
    // Not reference-counted: the decoder copies the bytes it keeps.
    packet->data = const_cast<uint8_t*>(frame);
    packet->size = int(bytes);
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0) {
        return false;
    }
    if (avcodec_receive_frame(ctx.get(), decoded.get()) < 0) {
        return false;
    }
    const int rate = decoded->sample_rate;
    const int channels = decoded->ch_layout.nb_channels;
    // Output at twice the header rate also means SBR, e.g. a 22050 Hz header decoding to 44100 Hz.
    out->sbr = ctx->profile == FF_PROFILE_AAC_HE || ctx->profile == FF_PROFILE_AAC_HE_V2 ||
               (headerSampleRate > 0 && rate == 2 * headerSampleRate);
    // Without the v2 profile, PS needs SBR plus a mono header that decodes to two channels.
    out->ps = ctx->profile == FF_PROFILE_AAC_HE_V2 || (out->sbr && headerChannels == 1 && channels == 2);
    return true;
}

} // namespace platform::audio
