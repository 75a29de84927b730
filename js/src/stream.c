// SPDX-License-Identifier: MIT
// Raw block streams for the wrapper's Decoder class. JavaScript writes up to
// kPiece new bytes behind the bytes the last call left unconsumed (less than
// one header or data unit, at most 13) and decodes them in one call: an
// output room of four bytes per input byte lets ADPCM_Decode consume every
// whole unit, so what remains is again only a cut unit.
#include "binding.h"

#include <adpcmdec_vorn.h>
#include <stdalign.h>
#include <string.h>

enum { kPiece = 32768, kHeldMax = 16, kStateRoom = 160 };

struct AdjStream {
    alignas(8) unsigned char stateMem[kStateRoom];
    ADPCM_DecState *dec;
    uint32_t held;
    uint8_t in[kHeldMax + kPiece];
    int16_t out[2 * (kHeldMax + kPiece)];
};

AdjStream *adj_stream_new(uint32_t formatTag, uint32_t channels, uint32_t sampleRate, uint32_t blockAlign,
                          uint32_t bitsPerSample, const void *extra, uint32_t extraSize) {
    uint32_t outRoom = 0, stateSize = 0;
    if (ADPCM_GetDecBufferSize(kPiece, &outRoom, &stateSize) != 1 || stateSize > kStateRoom) return NULL;
    if (channels > 0xFFFFu || blockAlign > 0xFFFFu || bitsPerSample > 0xFFFFu || extraSize > 0xFFFFu) return NULL;
    AdjStream *s = adj_alloc(sizeof *s);
    if (s == NULL) return NULL;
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
    if (s->dec == NULL) {
        adj_free(s);
        return NULL;
    }
    s->held = 0;
    return s;
}

uint32_t adj_stream_capacity(void) { return kPiece; }

uint8_t *adj_stream_input(AdjStream *s) { return s->in + s->held; }

uint32_t adj_stream_decode(AdjStream *s, uint32_t bytes) {
    if (bytes > kPiece) bytes = kPiece;
    const uint32_t size = s->held + bytes;
    uint32_t outBytes = (uint32_t)sizeof s->out;
    const uint32_t used = ADPCM_Decode(s->dec, s->in, size, s->out, &outBytes);
    s->held = size - used;
    memmove(s->in, s->in + used, s->held);
    return outBytes / 2;
}

const int16_t *adj_stream_output(const AdjStream *s) { return s->out; }

uint32_t adj_stream_held(const AdjStream *s) { return s->held; }

void adj_stream_flush(AdjStream *s) {
    ADPCM_FlushDecoder(s->dec);
    s->held = 0;
}

void adj_stream_free(AdjStream *s) { adj_free(s); }
