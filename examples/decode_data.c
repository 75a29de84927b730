/* SPDX-License-Identifier: MIT */
/* The decoder alone: finds the fmt and data chunks of an ADPCM WAVE file and
   decodes every block of the data to stdout (headerless int16, host order).
   Usage: decode_data IN.wav > OUT.raw */
#include <adpcmdec_vorn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t le16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }

int main(int argc, char **argv) {
    FILE *f = argc > 1 ? fopen(argv[1], "rb") : NULL;
    uint8_t head[12], fmt[256], inbuf[4096];
    uint16_t extra[119]; /* the fmt bytes after cbSize, as host-order words */
    uint32_t fmt_size = 0, data_left = 0, out_room, state_size, i;
    size_t held = 0;
    void *state_mem;
    int16_t *pcm;
    ADPCM_FormatInfo info;
    ADPCM_DecState *dec;

    /* The RIFF chunks up to data; libadpcmdec_wav does this and more. */
    if (f == NULL || fread(head, 1, 12, f) != 12 || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4)) return 2;
    while (fread(head, 1, 8, f) == 8) {
        uint32_t size = le32(head + 4), skip = size + (size & 1);
        if (memcmp(head, "data", 4) == 0) {
            data_left = size == 0 ? UINT32_MAX : size; /* 0: a streaming writer's "to the end" */
            break;
        }
        if (memcmp(head, "fmt ", 4) == 0 && size >= 20 && size <= sizeof fmt) {
            if (fread(fmt, 1, size, f) != size) return 2;
            fmt_size = size;
            skip = size & 1;
        }
        if (fseek(f, (long)skip, SEEK_CUR) != 0) return 2;
    }
    if (fmt_size == 0 || data_left == 0) return 2;

    /* The host owns every buffer. */
    ADPCM_GetDecBufferSize(sizeof inbuf, &out_room, &state_size); /* 16384 and 156 */
    /* malloc'd memory is aligned for a pointer, which the state needs. */
    state_mem = malloc(state_size);
    pcm = malloc(out_room);
    if (state_mem == NULL || pcm == NULL) return 3;

    /* The description comes from the fmt chunk; extraData points at the
       bytes after cbSize, read as 16-bit words in host byte order. */
    info.formatTag = le16(fmt);
    info.channels = (uint16_t)le16(fmt + 2);
    info.sampleRate = le32(fmt + 4);
    info.blockAlign = (uint16_t)le16(fmt + 12);
    info.bitsPerSample = (uint16_t)le16(fmt + 14);
    info.extraSize = (uint16_t)le16(fmt + 16);
    if (info.extraSize > fmt_size - 18) info.extraSize = (uint16_t)(fmt_size - 18);
    for (i = 0; 2 * i + 1 < info.extraSize; i++) extra[i] = (uint16_t)le16(fmt + 18 + 2 * i);
    info.extraData = extra;
    dec = ADPCM_InitDecoder(state_mem, &info);
    if (dec == NULL) return 2; /* not a supported stream */

    /* Feed the data chunk. Bytes the decoder did not consume are offered
       again, first, with the next call. */
    for (;;) {
        size_t want = sizeof inbuf - held < data_left ? sizeof inbuf - held : data_left;
        size_t got = fread(inbuf + held, 1, want, f);
        uint32_t out_bytes = out_room;
        uint32_t used = ADPCM_Decode(dec, inbuf, (uint32_t)(held + got), pcm, &out_bytes);
        fwrite(pcm, 1, out_bytes, stdout); /* interleaved, left first, host byte order */
        data_left -= (uint32_t)got;
        held = held + got - used;
        memmove(inbuf, inbuf + used, held);
        if (got == 0 && used == 0) break; /* what is left is an incomplete unit */
    }

    /* After a seek to the start of a block: ADPCM_FlushDecoder(dec). There
       is no close call: release the memory when done. */
    free(pcm);
    free(state_mem);
    fclose(f);
    return 0;
}
