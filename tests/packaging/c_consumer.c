// SPDX-License-Identifier: MIT
/*
 * A C host built against an installed libadpcmdec_vorn through pkg-config:
 * sets up a Microsoft ADPCM mono decoder from the bytes of a WAVE fmt chunk
 * (with one custom coefficient pair), feeds a block in two calls and checks
 * the samples. Exits 0 when everything matches.
 */
#include <adpcmdec_vorn.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* The cbSize tail of the fmt chunk as stored in the file (little-endian):
 * 500 samples per block, 9 pairs: the seven standard ones, then (300, -100)
 * and (-5, 7). */
static const uint8_t fmt_extra[] = {
    0xF4, 0x01, 0x09, 0x00,                         /* samples per block, pair count */
    0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, /* (256, 0) (512, -256) */
    0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x40, 0x00, /* (0, 0) (192, 64) */
    0xF0, 0x00, 0x00, 0x00, 0xCC, 0x01, 0x30, 0xFF, /* (240, 0) (460, -208) */
    0x88, 0x01, 0x18, 0xFF, 0x2C, 0x01, 0x9C, 0xFF, /* (392, -232) (300, -100) */
    0xFB, 0xFF, 0x07, 0x00,                         /* (-5, 7) */
};

/* Header with predictor 8 (the first custom pair), delta 100, samples 1000
 * and 2000, then one data byte. */
static const uint8_t block[] = {0x08, 0x64, 0x00, 0xE8, 0x03, 0xD0, 0x07, 0x11};
static const int16_t expected[] = {2000, 1000, 135, 113};

static union {
    void *align;
    unsigned char bytes[256];
} state_mem;

int main(void) {
    /* The library takes the extra data as 16-bit words in host byte order. */
    uint16_t extra_words[sizeof fmt_extra / 2];
    ADPCM_FormatInfo info;
    ADPCM_DecState *dec;
    uint32_t out_room, state_size, used, out_bytes, total = 0;
    int16_t pcm[64];
    size_t i;

    for (i = 0; i < sizeof extra_words / sizeof extra_words[0]; ++i)
        extra_words[i] = (uint16_t)(fmt_extra[2 * i] | (fmt_extra[2 * i + 1] << 8));

    if (ADPCM_GetDecVersion() != 0x92000104u) return fprintf(stderr, "version word\n"), 1;
    if (ADPCM_GetDecBufferSize(256, &out_room, &state_size) != 1 || out_room != 1024 ||
        state_size > sizeof state_mem.bytes)
        return fprintf(stderr, "size query\n"), 1;

    memset(&info, 0, sizeof info);
    info.formatTag = ADPCM_FORMAT_MSADPCM;
    info.channels = 1;
    info.sampleRate = 8000;
    info.blockAlign = 256;
    info.bitsPerSample = 4;
    info.extraSize = (uint16_t)sizeof fmt_extra;
    info.extraData = extra_words;
    dec = ADPCM_InitDecoder(state_mem.bytes, &info);
    if (dec == NULL) return fprintf(stderr, "set-up refused\n"), 1;

    /* Seven header bytes and the first data byte: the first call is offered
     * five bytes and consumes none (the header is seven). */
    out_bytes = sizeof pcm;
    used = ADPCM_Decode(dec, block, 5, pcm, &out_bytes);
    if (used != 0 || out_bytes != 0) return fprintf(stderr, "short call: %u %u\n", used, out_bytes), 1;
    out_bytes = sizeof pcm;
    used = ADPCM_Decode(dec, block, (uint32_t)sizeof block, pcm, &out_bytes);
    if (used != sizeof block) return fprintf(stderr, "consumed %u\n", used), 1;
    total = out_bytes / 2;
    if (total != sizeof expected / sizeof expected[0]) return fprintf(stderr, "%u samples\n", total), 1;
    for (i = 0; i < total; ++i)
        if (pcm[i] != expected[i]) return fprintf(stderr, "sample %u: %d\n", (unsigned)i, pcm[i]), 1;

    ADPCM_FlushDecoder(dec);
    printf("c consumer: %u samples ok\n", total);
    return 0;
}
