// SPDX-License-Identifier: MIT
// The functions the WebAssembly module exports to the JavaScript wrapper
// (lib/index.js). Counts and sizes are 32-bit; frame positions cross as
// doubles, exact up to 2^53, so that no BigInt glue is needed.
#ifndef ADPCMDEC_JS_BINDING_H
#define ADPCMDEC_JS_BINDING_H

#include <stdint.h>

#define BINDING_EXPORT __attribute__((used, visibility("default")))

// Heap blocks for the wrapper and the binding itself, counted (heap.c).
BINDING_EXPORT void *adj_alloc(uint32_t bytes);
BINDING_EXPORT void adj_free(void *block);
BINDING_EXPORT uint32_t adj_live_blocks(void);



// A decoder for a raw block stream with the bytes of a cut unit held over
// between calls (stream.c).
typedef struct AdjStream AdjStream;
BINDING_EXPORT AdjStream *adj_stream_new(uint32_t formatTag, uint32_t channels, uint32_t sampleRate,
                                         uint32_t blockAlign, uint32_t bitsPerSample, const void *extra,
                                         uint32_t extraSize);
BINDING_EXPORT uint32_t adj_stream_capacity(void);
BINDING_EXPORT uint8_t *adj_stream_input(AdjStream *s);
BINDING_EXPORT uint32_t adj_stream_decode(AdjStream *s, uint32_t bytes);
BINDING_EXPORT const int16_t *adj_stream_output(const AdjStream *s);
BINDING_EXPORT uint32_t adj_stream_held(const AdjStream *s);
BINDING_EXPORT void adj_stream_flush(AdjStream *s);
BINDING_EXPORT void adj_stream_free(AdjStream *s);

// A WAVE reader over a file in the module's memory (wav.c). The open always
// gives a handle (null only when memory runs out); adj_wav_error tells
// whether the file was refused.
typedef struct AdjWav AdjWav;
enum { kAdjWavFacts = 12 };
BINDING_EXPORT AdjWav *adj_wav_open(const uint8_t *data, uint32_t size);
BINDING_EXPORT int32_t adj_wav_error(const AdjWav *w);
// Fills kAdjWavFacts doubles: formatTag, channels, sampleRate, blockAlign,
// framesPerBlock, frames, dataOffset, dataBytes, warnings, bitsPerSample,
// fileFormatTag, container; -1 for a count that is not known.
BINDING_EXPORT void adj_wav_facts(const AdjWav *w, double *out);
BINDING_EXPORT int32_t adj_wav_seek(AdjWav *w, double frame);
BINDING_EXPORT uint32_t adj_wav_read(AdjWav *w, int16_t *out, uint32_t frames);
BINDING_EXPORT void adj_wav_close(AdjWav *w);
BINDING_EXPORT const char *adj_wav_error_text(int32_t error);
BINDING_EXPORT const char *adj_wav_format_name(uint32_t formatTag);

#endif
