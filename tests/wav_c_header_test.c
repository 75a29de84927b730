// SPDX-License-Identifier: MIT
/* The WAVE reader's header as a C99 host sees it: compile, link, open a
 * one-block IMA ADPCM file from memory and read its first frames. */
#include <stdio.h>
#include <stdlib.h>

#include "adpcmdec_wav.h"

static const uint8_t kFile[] = {
    'R', 'I',  'F', 'F', 44,  0,    0,    0, 'W', 'A', 'V',  'E',  'f',  'm',  't',  ' ',  20,   0,    0,
    0,   0x11, 0,   1,   0,   0x40, 0x1F, 0, 0,   0,   0,    0,    0,    8,    0,    4,    0,    2,    0,
    9,   0,    'd', 'a', 't', 'a',  8,    0, 0,   0,   0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Each failed check returns its own number from 1 to 10, so the exit status names the step that
// broke.
int main(void) {
    void *mem = malloc(ADPCM_WavGetReaderSize());
    ADPCM_WavInfo info;
    int32_t error = -1;
    int16_t pcm[16];
    ADPCM_WavReader *r;

    if (mem == NULL) return 1;
    r = ADPCM_WavOpenMemory(mem, kFile, sizeof kFile, &info, &error);
    if (r == NULL || error != ADPCM_WAV_OK) return 2;
    // One 8-byte mono block gives 9 frames: one sample from the 4-byte header, then two from each
    // of the 4 remaining bytes.
    if (info.formatTag != 0x11 || info.channels != 1 || info.framesPerBlock != 9 || info.frames != 9) return 3;
    // Asking for 16 frames returns the 9 that exist. Zero codes at step index 0 add nothing, so
    // the last sample still equals the first.
    if (ADPCM_WavReadFrames(r, pcm, 16) != 9 || pcm[0] != 16 || pcm[8] != 16) return 4;
    if (ADPCM_WavSeekFrame(r, 10) != ADPCM_WAV_ERR_SEEK_PAST_END || ADPCM_WavSeekFrame(r, 1) != 0) return 5;
    if (ADPCM_WavErrorText(12345) == NULL || ADPCM_WavFormatName(1) == NULL) return 6;
    // The reader lives in this memory, so r must not be used again until it is reassigned below.
    free(mem);

    /* The smallest memory reader, float output and the (empty) chunk list. */
    {
        // An array of uint64_t gives the reader 8-byte alignment.
        static uint64_t small[4096 / 8];
        const uint32_t smallest = ADPCM_WavGetReaderSizeFor(1) - ADPCM_WAV_SMALLEST_WINDOW;
        float f[16];
        ADPCM_WavChunk chunk;
        if (smallest > sizeof small) return 7;
        r = ADPCM_WavOpenMemoryIn(small, smallest, kFile, sizeof kFile, &info, &error);
        // The || order matters: error is tested after the refused call, one byte short.
        if (r == NULL || ADPCM_WavOpenMemoryIn(small, smallest - 1, kFile, sizeof kFile, &info, &error) != NULL ||
            error != ADPCM_WAV_ERR_MEMORY)
            return 8;
        r = ADPCM_WavOpenMemoryIn(small, smallest, kFile, sizeof kFile, &info, &error);
        // 16/32768 is a power of two, so exact comparison holds.
        if (r == NULL || ADPCM_WavReadFramesF32(r, f, 16) != 9 || f[0] != 16.0f / 32768.0f) return 9;
        if (ADPCM_WavChunkCount(r) != 0 || ADPCM_WavChunkAt(r, 0, &chunk) != ADPCM_WAV_ERR_ARGUMENT) return 10;
    }
    puts("ok");
    return 0;
}
