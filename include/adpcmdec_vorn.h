// SPDX-License-Identifier: MIT
/*
 * libadpcmdec_vorn: 4-bit ADPCM (Microsoft ADPCM, format tag 2; IMA/DVI
 * ADPCM, format tag 0x11; mono and stereo) to signed 16-bit PCM.
 *
 * The library allocates nothing. The caller provides the decoder state
 * memory (its size comes from ADPCM_GetDecBufferSize), describes the stream
 * with the fields of its WAVE format chunk, and feeds compressed bytes in
 * calls of any size. Every call reports how many input bytes it consumed;
 * bytes it did not consume must be offered again, first, in the next call.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef ADPCMDEC_VORN_H
#define ADPCMDEC_VORN_H

#include <stdint.h>

/* Release of the library (the version word below predates it and stays). */
#define ADPCMDEC_VERSION_MAJOR 1
#define ADPCMDEC_VERSION_MINOR 0
#define ADPCMDEC_VERSION_PATCH 0

/*
 * On Windows the functions come from adpcmdec_vorn.dll: the library's own
 * sources (ADPCMDEC_VORN_BUILDING) export them and hosts import them. A host
 * that links the static library or compiles the sources into itself defines
 * ADPCMDEC_VORN_STATIC (the CMake targets and the static pkg-config file do).
 * Elsewhere the library is built with hidden visibility and only these
 * functions are visible.
 */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(ADPCMDEC_VORN_STATIC)
#define ADPCM_API
#elif defined(ADPCMDEC_VORN_BUILDING)
#define ADPCM_API __declspec(dllexport)
#else
#define ADPCM_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define ADPCM_API __attribute__((visibility("default")))
#else
#define ADPCM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Format codes accepted by ADPCM_InitDecoder (compared as 32-bit values). */
#define ADPCM_FORMAT_MSADPCM 0x0002u
#define ADPCM_FORMAT_DVIADPCM 0x0011u

/*
 * Stream description, read only during ADPCM_InitDecoder; neither it nor the
 * extra data is referred to afterwards.
 *
 * extraData points at the format-specific bytes that follow the cbSize field
 * of a WAVE format chunk, read as 16-bit words in host byte order:
 *   IMA/DVI ADPCM:  word 0 = samples per block.
 *   Microsoft ADPCM: word 0 = samples per block, word 1 = number of
 *                    coefficient pairs, then the pairs (two int16 each).
 * It may be null; no alignment is required.
 */
typedef struct ADPCM_FormatInfo {
    uint32_t formatTag;     /* ADPCM_FORMAT_MSADPCM or ADPCM_FORMAT_DVIADPCM */
    uint16_t channels;      /* 1 or 2 */
    uint32_t sampleRate;    /* recorded only */
    uint16_t blockAlign;    /* bytes per compressed block, not 0 */
    uint16_t bitsPerSample; /* must be 4 */
    uint16_t extraSize;     /* bytes at extraData */
    const void *extraData;
} ADPCM_FormatInfo;

/* Decoder state: opaque, lives in caller memory of the reported size,
 * aligned for a 32-bit field and for a pointer. */
typedef struct ADPCM_DecState ADPCM_DecState;

/* The version word, 0x92000104. */
ADPCM_API uint32_t ADPCM_GetDecVersion(void);

/*
 * For an input buffer of inBufSize bytes (at least 256, a multiple of 4,
 * below 2^30), writes the output-buffer size that lets ADPCM_Decode use
 * every input byte (4 * inBufSize) and the state size (156), and returns 1.
 * Otherwise returns 0 and writes neither.
 */
ADPCM_API int32_t ADPCM_GetDecBufferSize(uint32_t inBufSize, uint32_t *outBufSize, uint32_t *stateSize);

/*
 * The input that decodes at full speed: a call that holds at least
 * ADPCM_FULL_SPEED_BLOCKS whole blocks, from a block boundary. The decoder
 * decodes whole blocks side by side in vector lanes (up to thirty-two
 * channel-blocks at once); a call with fewer leaves lanes empty, and a block
 * that does not fit a call decodes byte after byte. An input buffer of
 * ADPCM_FULL_SPEED_INPUT(blockAlign) bytes (ADPCM_FULL_SPEED_BLOCKS blocks,
 * a multiple of 4; 256 for blocks below 8 bytes) is a valid size for
 * ADPCM_GetDecBufferSize, and a host that fills it and offers the unconsumed
 * bytes again keeps every call on block boundaries. README.md tells what
 * smaller buffers cost.
 */
#define ADPCM_FULL_SPEED_BLOCKS 32u
#define ADPCM_FULL_SPEED_INPUT(blockAlign) \
    (ADPCM_FULL_SPEED_BLOCKS * (uint32_t)(blockAlign) < 256u ? 256u : ADPCM_FULL_SPEED_BLOCKS * (uint32_t)(blockAlign))

/*
 * Validates the description, clears the state memory and sets up a decoder
 * in it. Returns the memory's own address, or null when the description is
 * refused (format, bits per sample, block align 0, channel count); a
 * refused call changes no byte of the memory.
 */
ADPCM_API ADPCM_DecState *ADPCM_InitDecoder(void *stateMem, const ADPCM_FormatInfo *info);

/*
 * Decodes from inSize bytes at in into out. *outSize holds the room at out
 * in bytes on entry and the bytes written on return (interleaved int16
 * samples in host byte order, left first). Consumes at most *outSize / 4
 * bytes, whole block headers and data units only, and returns the number of
 * bytes consumed. A return of 0 with 0 bytes written means more input (or
 * more room, at least 56 bytes) is needed.
 *
 * Input and output may overlap in one form: decoding in place, with the
 * input at the tail of the output buffer (in == (uint8_t *)out + 3 * n for
 * n input bytes and a room of 4 * n bytes), so that the samples overwrite
 * only input already consumed. The result is the same as with separate
 * buffers. Other overlaps are not allowed.
 */
ADPCM_API uint32_t ADPCM_Decode(ADPCM_DecState *state, const uint8_t *in, uint32_t inSize, int16_t *out,
                                uint32_t *outSize);

/* After a seek: the next byte offered is read as the start of a block. */
ADPCM_API void ADPCM_FlushDecoder(ADPCM_DecState *state);

#ifdef __cplusplus
}
#endif

#endif /* ADPCMDEC_VORN_H */
