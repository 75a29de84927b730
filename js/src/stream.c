// SPDX-License-Identifier: MIT
// Raw block streams for the wrapper's Decoder and WavStream. A stream is its
// decoder state and the bytes of a cut header or data unit (at most 13) held
// over between calls; the room a call decodes in is one scratch area that
// all streams share, since calls into the module never overlap. JavaScript
// writes up to kPiece new bytes behind the held bytes and decodes them in one
// call: an output room of four bytes per input byte lets ADPCM_Decode consume
// every whole unit, so what remains is again only a cut unit.
#include <adpcmdec_vorn.h>
#include <adpcmdec_wav.h>
#include <stdalign.h>
#include <string.h>

#include "binding.h"

// New bytes per call: the decoder's full-speed input for blocks of up to
// 2048 bytes, the sizes encoders write (ADPCM_FULL_SPEED_INPUT).
enum { kPiece = ADPCM_FULL_SPEED_INPUT(2048), kHeldMax = 16, kStateRoom = 160 };

struct AdjStream {
    alignas(8) unsigned char stateMem[kStateRoom];
    ADPCM_DecState *dec;
    uint32_t held;
    uint8_t heldBytes[kHeldMax];
};

static struct {
    uint8_t in[kHeldMax + kPiece];
    int16_t out[2 * (kHeldMax + kPiece)];
    float planes[2 * (kHeldMax + kPiece)];
} scratch;

AdjStream *adj_stream_alloc(void) {
    uint32_t outRoom = 0, stateSize = 0;
    if (ADPCM_GetDecBufferSize(kPiece, &outRoom, &stateSize) != 1 || stateSize > kStateRoom ||
        outRoom > sizeof scratch.out)
        return NULL;
    AdjStream *s = adj_alloc(sizeof *s);
    if (s != NULL) {
        s->dec = NULL;
        s->held = 0;
    }
    return s;
}

int32_t adj_stream_init(AdjStream *s, uint32_t formatTag, uint32_t channels, uint32_t sampleRate, uint32_t blockAlign,
                        uint32_t bitsPerSample, const void *extra, uint32_t extraSize) {
    if (channels > 0xFFFFu || blockAlign > 0xFFFFu || bitsPerSample > 0xFFFFu || extraSize > 0xFFFFu) return 0;
    const ADPCM_FormatInfo info = {
        .formatTag = formatTag,
        .channels = (uint16_t)channels,
        .sampleRate = sampleRate,
        .blockAlign = (uint16_t)blockAlign,
        .bitsPerSample = (uint16_t)bitsPerSample,
        .extraSize = (uint16_t)extraSize,
        .extraData = extra,
    };
    s->dec = ADPCM_InitDecoder(s->stateMem, &info);
    s->held = 0;
    return s->dec != NULL;
}

int32_t adj_stream_init_wav(AdjStream *s, AdjWav *w) {
    const ADPCM_WavInfo *info = adj_wav_info(w);
    if (info == NULL) return 0;
    // The reader keeps the extra data as the decoder reads it (WAVE_FORMAT_
    // EXTENSIBLE already unwrapped), little-endian as WebAssembly is.
    const uint32_t kept = info->extraSize < ADPCM_WAV_EXTRA_KEPT ? info->extraSize : ADPCM_WAV_EXTRA_KEPT;
    return adj_stream_init(s, info->formatTag, info->channels, info->sampleRate, info->blockAlign, info->bitsPerSample,
                           info->extraData, kept);
}

uint32_t adj_stream_capacity(void) { return kPiece; }

uint8_t *adj_stream_input(AdjStream *s) {
    memcpy(scratch.in, s->heldBytes, s->held);
    return scratch.in + s->held;
}

uint32_t adj_stream_decode(AdjStream *s, uint32_t bytes) {
    if (bytes > kPiece) bytes = kPiece;
    const uint32_t size = s->held + bytes;
    uint32_t outBytes = (uint32_t)sizeof scratch.out;
    const uint32_t used = ADPCM_Decode(s->dec, scratch.in, size, scratch.out, &outBytes);
    s->held = size - used;
    // Fewer than one unit is left (a header at most), so it always fits.
    if (s->held > kHeldMax) s->held = kHeldMax;
    memcpy(s->heldBytes, scratch.in + used, s->held);
    return outBytes / 2;
}

const int16_t *adj_stream_output(void) { return scratch.out; }

const float *adj_stream_output_f32(uint32_t samples, uint32_t channels) {
    const uint32_t frames = channels == 2 ? samples / 2 : samples;
    adj_planar_f32(scratch.out, frames, channels, scratch.planes, scratch.planes + frames);
    return scratch.planes;
}

uint32_t adj_stream_held(const AdjStream *s) { return s->held; }

void adj_stream_flush(AdjStream *s) {
    ADPCM_FlushDecoder(s->dec);
    s->held = 0;
}

void adj_stream_free(AdjStream *s) { adj_free(s); }
