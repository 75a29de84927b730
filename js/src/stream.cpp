// SPDX-License-Identifier: MIT
// Raw block streams for the wrapper's Decoder and WavStream: each is a
// decoder fed chunks of any size, the bytes of a cut header or data unit held
// over between calls (hosting/chunked_decoder.h). JavaScript writes up to
// kPiece new bytes into one scratch area that all streams share, since calls
// into the module never overlap, and they are decoded there into the shared
// output room.
#include <adpcmdec_vorn.h>
#include <adpcmdec_wav.h>

#include <new>

#include "binding.h"
#include "hosting/chunked_decoder.h"

using adpcmdec_hosting::ChunkedDecoder;

namespace {

// New bytes per call: sixteen blocks of up to 2048 bytes, the sizes
// encoders write. The module's widest lanes are the SSE4.1 row's four,
// which that fills; the native decoder's full-speed input for such blocks
// (ADPCM_FULL_SPEED_INPUT(2048), sized for its widest rows) would double
// this static scratch for no gain.
constexpr uint32_t kPiece = 16 * 2048;
// What a piece and the held bytes decode to at most (outSamplesFor).
constexpr uint32_t kOutSamples = 2 * (ChunkedDecoder::kHeldRoom + kPiece);

struct {
    uint8_t in[kPiece];
    int16_t out[kOutSamples];
    float planes[kOutSamples];
} scratch;

}  // namespace

struct AdjStream {
    ChunkedDecoder decoder;
};

extern "C" {

AdjStream *adj_stream_alloc(void) {
    void *block = adj_alloc(sizeof(AdjStream));
    return block != nullptr ? new (block) AdjStream{} : nullptr;
}

int32_t adj_stream_init(AdjStream *s, uint32_t formatTag, uint32_t channels, uint32_t sampleRate, uint32_t blockAlign,
                        uint32_t bitsPerSample, const void *extra, uint32_t extraSize) {
    if (channels > 0xFFFFu || blockAlign > 0xFFFFu || bitsPerSample > 0xFFFFu || extraSize > 0xFFFFu) return 0;
    ADPCM_FormatInfo info{};
    info.formatTag = formatTag;
    info.channels = static_cast<uint16_t>(channels);
    info.sampleRate = sampleRate;
    info.blockAlign = static_cast<uint16_t>(blockAlign);
    info.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
    info.extraSize = static_cast<uint16_t>(extraSize);
    info.extraData = extra;
    return s->decoder.init(info) ? 1 : 0;
}

int32_t adj_stream_init_wav(AdjStream *s, AdjWav *w) {
    const ADPCM_WavInfo *info = adj_wav_info(w);
    if (info == nullptr) return 0;
    // The reader keeps the extra data as the decoder reads it (WAVE_FORMAT_
    // EXTENSIBLE already unwrapped), little-endian as WebAssembly is.
    const uint32_t kept = info->extraSize < ADPCM_WAV_EXTRA_KEPT ? info->extraSize : ADPCM_WAV_EXTRA_KEPT;
    return adj_stream_init(s, info->formatTag, info->channels, info->sampleRate, info->blockAlign, info->bitsPerSample,
                           info->extraData, kept);
}

uint32_t adj_stream_capacity(void) { return kPiece; }

uint8_t *adj_stream_input(AdjStream *) { return scratch.in; }

uint32_t adj_stream_decode(AdjStream *s, uint32_t bytes) {
    if (bytes > kPiece) bytes = kPiece;
    return static_cast<uint32_t>(s->decoder.decode(scratch.in, bytes, scratch.out));
}

const int16_t *adj_stream_output(void) { return scratch.out; }

const float *adj_stream_output_f32(uint32_t samples, uint32_t channels) {
    const uint32_t frames = channels == 2 ? samples / 2 : samples;
    adj_planar_f32(scratch.out, frames, channels, scratch.planes, scratch.planes + frames);
    return scratch.planes;
}

uint32_t adj_stream_held(const AdjStream *s) { return s->decoder.held(); }

void adj_stream_flush(AdjStream *s) { s->decoder.flush(); }

void adj_stream_free(AdjStream *s) { adj_free(s); }

}  // extern "C"
