// SPDX-License-Identifier: MIT
/*
 * A C host built against an installed libadpcmdec_wav through pkg-config:
 * opens each WAVE file named on the command line from memory and through
 * FILE* callbacks (in the default reader and in the smallest), reads it in
 * requests of 1000 frames, seeks into the middle of a block and back, and
 * checks every sample against one ADPCM_Decode call over the file's data
 * chunk. Exits 0 when all match.
 */
#include <adpcmdec_vorn.h>
#include <adpcmdec_wav.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static size_t file_read(void *user, void *buf, size_t n) {
    size_t got = fread(buf, 1, n, (FILE *)user);
    return got == 0 && ferror((FILE *)user) ? (size_t)-1 : got;
}

static int file_seek(void *user, uint64_t offset) { return fseek((FILE *)user, (long)offset, SEEK_SET); }

/* The decoder alone over the data chunk, cut to the reader's frame count. */
static int16_t *reference(const uint8_t *file, const ADPCM_WavInfo *info) {
    uint16_t words[ADPCM_WAV_EXTRA_KEPT / 2];
    ADPCM_FormatInfo d;
    static union {
        void *align;
        unsigned char bytes[256];
    } state;
    uint32_t i, room = (uint32_t)(info->dataBytes * 4 + 64);
    int16_t *pcm = malloc(room);
    ADPCM_DecState *dec;
    for (i = 0; i < info->extraSize / 2 && i < ADPCM_WAV_EXTRA_KEPT / 2; ++i)
        words[i] = (uint16_t)(info->extraData[2 * i] | (info->extraData[2 * i + 1] << 8));
    memset(&d, 0, sizeof d);
    d.formatTag = info->formatTag;
    d.channels = info->channels;
    d.sampleRate = info->sampleRate;
    d.blockAlign = info->blockAlign;
    d.bitsPerSample = info->bitsPerSample;
    d.extraSize = (uint16_t)(info->extraSize < ADPCM_WAV_EXTRA_KEPT ? info->extraSize : ADPCM_WAV_EXTRA_KEPT);
    d.extraData = words;
    dec = ADPCM_InitDecoder(state.bytes, &d);
    if (dec == NULL || pcm == NULL) return NULL;
    ADPCM_Decode(dec, file + info->dataOffset, (uint32_t)info->dataBytes, pcm, &room);
    if (room / 2 < info->frames * info->channels) return NULL;
    return pcm;
}

/* Reads from the reader's position to the end and compares with `ref`. */
static int check_rest(ADPCM_WavReader *r, const ADPCM_WavInfo *info, const int16_t *ref) {
    int16_t pcm[2000];
    uint64_t at = ADPCM_WavTellFrame(r);
    size_t got;
    do {
        got = ADPCM_WavReadFrames(r, pcm, 1000);
        if (memcmp(pcm, ref + at * info->channels, got * info->channels * sizeof pcm[0]) != 0) return 0;
        at += got;
    } while (got == 1000);
    return at == info->frames && ADPCM_WavLastError(r) == ADPCM_WAV_OK;
}

static int check_file(const char *path) {
    FILE *f = fopen(path, "rb");
    uint8_t *bytes;
    long size;
    void *mem = malloc(ADPCM_WavGetReaderSize());
    ADPCM_WavInfo info, via_file;
    ADPCM_WavIO io;
    ADPCM_WavReader *r;
    int32_t error;
    int16_t *ref;
    uint64_t middle;
    if (f == NULL || mem == NULL) return fprintf(stderr, "%s: cannot open\n", path), 0;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    rewind(f);
    bytes = malloc((size_t)size);
    if (bytes == NULL || fread(bytes, 1, (size_t)size, f) != (size_t)size)
        return fprintf(stderr, "%s: read\n", path), 0;

    r = ADPCM_WavOpenMemory(mem, bytes, (size_t)size, &info, &error);
    if (r == NULL) return fprintf(stderr, "%s: %s\n", path, ADPCM_WavErrorText(error)), 0;
    ref = reference(bytes, &info);
    if (ref == NULL) return fprintf(stderr, "%s: reference decode\n", path), 0;
    if (!check_rest(r, &info, ref)) return fprintf(stderr, "%s: memory read\n", path), 0;
    middle = info.framesPerBlock * 3 + info.framesPerBlock / 3;
    if (ADPCM_WavSeekFrame(r, middle) != 0 || !check_rest(r, &info, ref)) return fprintf(stderr, "%s: seek\n", path), 0;
    if (ADPCM_WavSeekFrame(r, info.frames + 1) != ADPCM_WAV_ERR_SEEK_PAST_END)
        return fprintf(stderr, "%s: end\n", path), 0;

    rewind(f);
    memset(&io, 0, sizeof io);
    io.read = file_read;
    io.seek = file_seek;
    io.user = f;
    r = ADPCM_WavOpen(mem, &io, &via_file, &error);
    if (r == NULL || via_file.frames != info.frames) return fprintf(stderr, "%s: callbacks open\n", path), 0;
    if (ADPCM_WavSeekFrame(r, middle) != 0 || !check_rest(r, &info, ref))
        return fprintf(stderr, "%s: callbacks seek\n", path), 0;
    if (ADPCM_WavSeekFrame(r, 1) != 0 || !check_rest(r, &info, ref))
        return fprintf(stderr, "%s: callbacks back\n", path), 0;

    /* The smallest reader, in the first bytes of the same memory. */
    rewind(f);
    r = ADPCM_WavOpenIn(mem, ADPCM_WavGetReaderSizeFor(1), &io, NULL, &error);
    if (r == NULL || ADPCM_WavSeekFrame(r, middle) != 0 || !check_rest(r, &info, ref))
        return fprintf(stderr, "%s: smallest reader\n", path), 0;

    printf("wav c consumer: %s: %s, %u channel(s), %llu frames ok\n", path, ADPCM_WavFormatName(info.formatTag),
           (unsigned)info.channels, (unsigned long long)info.frames);
    free(ref);
    free(bytes);
    free(mem);
    fclose(f);
    return 1;
}

int main(int argc, char **argv) {
    int i;
    if (argc < 2) return fprintf(stderr, "usage: wav_c_consumer FILE.wav...\n"), 2;
    for (i = 1; i < argc; ++i)
        if (!check_file(argv[i])) return 1;
    return 0;
}
