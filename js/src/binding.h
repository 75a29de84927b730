// SPDX-License-Identifier: MIT
// The functions the WebAssembly module exports to the JavaScript wrapper
// (lib/). Counts and sizes are 32-bit; frame positions and byte counts cross
// as doubles, exact up to 2^53, so that no BigInt glue is needed.
#ifndef ADPCMDEC_JS_BINDING_H
#define ADPCMDEC_JS_BINDING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BINDING_EXPORT __attribute__((used, visibility("default")))

// Heap blocks for the wrapper and the binding itself, counted (heap.c).
BINDING_EXPORT void *adj_alloc(uint32_t bytes);
BINDING_EXPORT void adj_free(void *block);
BINDING_EXPORT uint32_t adj_live_blocks(void);

// Samples / 32768 in one plane per channel (planar.c); right is unused for mono.
void adj_planar_f32(const int16_t *in, uint32_t frames, uint32_t channels, float *left, float *right);

// A WAVE reader over a file in the module's memory (wav.c). The open always
// gives a handle (null only when memory runs out); adj_wav_error tells
// whether the file was refused.
typedef struct AdjWav AdjWav;
enum { kAdjWavFacts = 19 };
BINDING_EXPORT AdjWav *adj_wav_open(const uint8_t *data, uint32_t size);
BINDING_EXPORT int32_t adj_wav_error(const AdjWav *w);
// Fills kAdjWavFacts doubles: formatTag, channels, sampleRate, blockAlign,
// framesPerBlock, frames, dataOffset, dataBytes, warnings, bitsPerSample,
// fileFormatTag, container, dataBytesClaimed, factFrames,
// declaredFramesPerBlock, blocks, claimedFrames (what the claimed data
// holds), factApplies, channelMask; -1 for a count that is not known.
BINDING_EXPORT void adj_wav_facts(AdjWav *w, double *out);
BINDING_EXPORT int32_t adj_wav_seek(AdjWav *w, double frame);
BINDING_EXPORT uint32_t adj_wav_read(AdjWav *w, int16_t *out, uint32_t frames);
BINDING_EXPORT uint32_t adj_wav_read_f32(AdjWav *w, float *left, float *right, uint32_t frames);
BINDING_EXPORT void adj_wav_close(AdjWav *w);
BINDING_EXPORT const char *adj_wav_error_text(int32_t error);
BINDING_EXPORT const char *adj_wav_format_name(uint32_t formatTag);
struct ADPCM_WavInfo;
// What the reader knows now; null when the open failed.
const struct ADPCM_WavInfo *adj_wav_info(AdjWav *w);

// Counts as the reader makes them (frame_counts.cpp); -1 for a layout the
// decoder does not frame.
BINDING_EXPORT double adj_blocks(uint32_t formatTag, uint32_t channels, uint32_t blockAlign, double dataBytes);
BINDING_EXPORT double adj_count_frames(uint32_t formatTag, uint32_t channels, uint32_t blockAlign, double dataBytes,
                                       int32_t hasFact, double fact);
BINDING_EXPORT double adj_frames_in_data(uint32_t formatTag, uint32_t channels, uint32_t blockAlign, double dataBytes);
int32_t adj_fact_applies(uint64_t factFrames, uint64_t dataBytesClaimed);

// A decoder for a raw block stream with the bytes of a cut unit held over
// between calls (stream.cpp). adj_stream_alloc gives null only when memory runs
// out; adj_stream_init returns 0 when the decoder refuses the description.
typedef struct AdjStream AdjStream;
BINDING_EXPORT AdjStream *adj_stream_alloc(void);
BINDING_EXPORT int32_t adj_stream_init(AdjStream *s, uint32_t formatTag, uint32_t channels, uint32_t sampleRate,
                                       uint32_t blockAlign, uint32_t bitsPerSample, const void *extra,
                                       uint32_t extraSize);
// Set up from an open reader's description, extra data included.
BINDING_EXPORT int32_t adj_stream_init_wav(AdjStream *s, AdjWav *w);
BINDING_EXPORT uint32_t adj_stream_capacity(void);
// Where the next adj_stream_capacity() bytes go; valid until the next call.
BINDING_EXPORT uint8_t *adj_stream_input(AdjStream *s);
// Decodes the held and the new bytes; returns the samples, at
// adj_stream_output() (or as floats, adj_stream_output_f32) until the next call.
BINDING_EXPORT uint32_t adj_stream_decode(AdjStream *s, uint32_t bytes);
BINDING_EXPORT const int16_t *adj_stream_output(void);
BINDING_EXPORT const float *adj_stream_output_f32(uint32_t samples, uint32_t channels);
BINDING_EXPORT uint32_t adj_stream_held(const AdjStream *s);
BINDING_EXPORT void adj_stream_flush(AdjStream *s);
BINDING_EXPORT void adj_stream_free(AdjStream *s);

#ifdef __cplusplus
}
#endif

#endif
