// SPDX-License-Identifier: MIT
/* The public header as a C99 host sees it: compile, link, decode a header. */
#include <stddef.h>
#include <stdio.h>

#include "adpcmdec_vorn.h"

// Takes a decoder through its life from C, with a separate exit code for each step that fails. The
// pointer member aligns the bytes that hold the decoder state.
static union {
    void *align;
    unsigned char bytes[256];
} state_mem;

int main(void) {
    uint32_t outBufSize = 0, stateSize = 0;
    ADPCM_FormatInfo info = {ADPCM_FORMAT_DVIADPCM, 1, 8000, 256, 4, 0, NULL};
    const uint8_t block[4] = {0x10, 0x00, 0x00, 0x00};
    int16_t pcm[8];
    uint32_t outSize = sizeof pcm;
    ADPCM_DecState *st;

    if (ADPCM_GetDecVersion() != 0x92000104u) return 1;
    if (ADPCM_GetDecBufferSize(256, &outBufSize, &stateSize) != 1 || outBufSize != 1024 || stateSize > sizeof state_mem)
        return 2;
    st = ADPCM_InitDecoder(state_mem.bytes, &info);
    if (st == NULL) return 3;
    // The header's first two bytes are the first sample, low byte first: 0x0010 is 16, written as
    // 2 bytes.
    if (ADPCM_Decode(st, block, sizeof block, pcm, &outSize) != 4 || outSize != 2 || pcm[0] != 16) return 4;
    ADPCM_FlushDecoder(st);
    puts("ok");
    return 0;
}
