// SPDX-License-Identifier: MIT
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "peers.h"

namespace adpcmdec_bench {
namespace {

void appendFrame(const AVFrame *frame, int channels, std::vector<int16_t> &out) {
    const auto n = static_cast<std::size_t>(frame->nb_samples);
    const std::size_t at = out.size();
    out.resize(at + n * static_cast<std::size_t>(channels));
    if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format))) {
        for (int ch = 0; ch < channels; ++ch) {
            const auto *plane = reinterpret_cast<const int16_t *>(frame->extended_data[ch]);
            for (std::size_t i = 0; i < n; ++i)
                out[at + i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] = plane[i];
        }
    } else {
        const auto *samples = reinterpret_cast<const int16_t *>(frame->extended_data[0]);
        std::copy(samples, samples + n * static_cast<std::size_t>(channels),
                  out.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

// One packet per block, as a demuxer hands them out.
bool decode(const Stream &stream, std::vector<int16_t> &out, std::string &error) {
    const AVCodecID id = stream.kind.formatTag == 0x0002 ? AV_CODEC_ID_ADPCM_MS : AV_CODEC_ID_ADPCM_IMA_WAV;
    const AVCodec *codec = avcodec_find_decoder(id);
    AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool ok = ctx != nullptr && packet != nullptr && frame != nullptr;
    if (ok) {
        av_channel_layout_default(&ctx->ch_layout, stream.kind.channels);
        ctx->sample_rate = static_cast<int>(stream.sampleRate);
        ctx->block_align = stream.blockAlign;
        ctx->bits_per_coded_sample = 4;
        ok = avcodec_open2(ctx, codec, nullptr) == 0;
    }
    out.clear();
    const std::size_t whole = stream.data.size() / stream.blockAlign * stream.blockAlign;
    std::vector<uint8_t> padded(stream.blockAlign + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    for (std::size_t pos = 0; ok && pos < whole; pos += stream.blockAlign) {
        std::copy(stream.data.begin() + static_cast<std::ptrdiff_t>(pos),
                  stream.data.begin() + static_cast<std::ptrdiff_t>(pos + stream.blockAlign), padded.begin());
        packet->data = padded.data();
        packet->size = stream.blockAlign;
        ok = avcodec_send_packet(ctx, packet) == 0;
        while (ok && avcodec_receive_frame(ctx, frame) == 0) {
            appendFrame(frame, stream.kind.channels, out);
            av_frame_unref(frame);
        }
    }
    if (!ok) error = "libavcodec refused the stream";
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return ok;
}

// libavcodec predicts Microsoft ADPCM with the coefficients divided by 4 and
// a division that rounds toward zero, not the floor shift of the published
// algorithm; with predictor 0 (256, 0) the two agree. Its IMA ADPCM step is
// (2m + 1) * step / 8, not the sum of separately truncated terms.
bool bitExact(const Stream &stream) {
    if (stream.kind.formatTag != 0x0002) return false;
    for (std::size_t block = 0; block + stream.blockAlign <= stream.data.size(); block += stream.blockAlign)
        for (unsigned ch = 0; ch < stream.kind.channels; ++ch)
            if (stream.data[block + ch] != 0) return false;
    return true;
}

}  // namespace

Peer libavcodecPeer() { return {"libavcodec", true, decode, bitExact}; }

}  // namespace adpcmdec_bench
