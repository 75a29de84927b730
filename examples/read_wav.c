/* SPDX-License-Identifier: MIT */
/* Reads an ADPCM WAVE file with libadpcmdec_wav from 1.5 s on: its
   description to stderr, its frames to stdout (headerless int16, host order).
   Usage: read_wav IN.wav > OUT.raw */
#define _POSIX_C_SOURCE 200112L /* fseeko */
#include <adpcmdec_wav.h>
#include <stdio.h>
#include <stdlib.h>

static size_t file_read(void *user, void *buf, size_t n) {
    size_t got = fread(buf, 1, n, (FILE *)user);
    return got == 0 && ferror((FILE *)user) ? (size_t)-1 : got;
}
static int file_seek(void *user, uint64_t offset) {
    return fseeko((FILE *)user, (off_t)offset, SEEK_SET); /* POSIX; fseek for small files */
}

int main(int argc, char **argv) {
    FILE *f = argc > 1 ? fopen(argv[1], "rb") : NULL;
    ADPCM_WavIO io = {file_read, file_seek, NULL, NULL}; /* no size callback: optional */
    ADPCM_WavInfo info;
    int32_t error;
    int16_t pcm[4096 * 2];
    size_t got;
    void *mem = malloc(ADPCM_WavGetReaderSize()); /* malloc'd memory is aligned enough */
    ADPCM_WavReader *r;
    int status = 0;

    if (f == NULL || mem == NULL) return 1;
    io.user = f;
    r = ADPCM_WavOpen(mem, &io, &info, &error);
    if (r == NULL) {
        fprintf(stderr, "%s: %s\n", argv[1], ADPCM_WavErrorText(error));
        free(mem);
        fclose(f);
        return 1;
    }
    fprintf(stderr, "%s, %u channel(s), %u Hz, %llu frames\n", ADPCM_WavFormatName(info.formatTag),
            (unsigned)info.channels, (unsigned)info.sampleRate, (unsigned long long)info.frames);

    /* Frames from 1.5 s on, to the nearest frame as adpcmdec --start 1.5
       counts: interleaved, host byte order. */
    if (ADPCM_WavSeekFrame(r, ((uint64_t)info.sampleRate * 3 + 1) / 2) != 0) {
        fprintf(stderr, "seek: %s\n", ADPCM_WavErrorText(ADPCM_WavLastError(r)));
        status = 1;
    }
    while (status == 0 && (got = ADPCM_WavReadFrames(r, pcm, 4096)) > 0)
        fwrite(pcm, sizeof pcm[0] * info.channels, got, stdout); /* or play them */
    if (ADPCM_WavLastError(r) != ADPCM_WAV_OK) {
        fprintf(stderr, "%s\n", ADPCM_WavErrorText(ADPCM_WavLastError(r)));
        status = 1;
    }

    free(mem); /* no close call */
    fclose(f);
    return status;
}
