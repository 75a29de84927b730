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

#endif
