// SPDX-License-Identifier: MIT
// The WAVE reader for decodeWav() and wavInfo(): the file lies in the
// module's memory, so the reader opens it in place.
#include <adpcmdec_wav.h>
#include <stddef.h>

#include "binding.h"

// The reader keeps a decoder state aligned to 16 bytes inside it, and asks
// for its memory to be aligned as strictly; this heap gives 8.
enum { kReaderAlign = 16 };

struct AdjWav {
    int32_t error;
    ADPCM_WavReader *reader;  // null when the open failed
    ADPCM_WavInfo info;
    unsigned char space[];  // ADPCM_WavGetReaderSize() bytes from the first aligned address on
};

AdjWav *adj_wav_open(const uint8_t *data, uint32_t size) {
    AdjWav *w = adj_alloc((uint32_t)offsetof(AdjWav, space) + ADPCM_WavGetReaderSize() + kReaderAlign - 1);
    if (w == NULL) return NULL;
    const uintptr_t at = ((uintptr_t)w->space + kReaderAlign - 1) & ~(uintptr_t)(kReaderAlign - 1);
    w->error = ADPCM_WAV_OK;
    w->reader = ADPCM_WavOpenMemory((void *)at, data, size, &w->info, &w->error);
    if (w->reader == NULL && w->error == ADPCM_WAV_OK) w->error = ADPCM_WAV_ERR_ARGUMENT;
    return w;
}

int32_t adj_wav_error(const AdjWav *w) { return w->error; }

static double count(uint64_t value) { return value == UINT64_MAX ? -1.0 : (double)value; }

const ADPCM_WavInfo *adj_wav_info(AdjWav *w) {
    // Reading to the end may have settled what the open could not know.
    if (w->reader != NULL) ADPCM_WavGetInfo(w->reader, &w->info);
    return &w->info;
}

void adj_wav_facts(AdjWav *w, double *out) {
    adj_wav_info(w);
    const ADPCM_WavInfo info = w->info;
    const int hasFact = adj_fact_applies(info.factFrames, info.dataBytesClaimed);
    const int layout = w->reader != NULL;
    const double facts[kAdjWavFacts] = {
        info.formatTag,
        info.channels,
        info.sampleRate,
        info.blockAlign,
        info.framesPerBlock,
        count(info.frames),
        count(info.dataOffset),
        count(info.dataBytes),
        info.warnings,
        info.bitsPerSample,
        info.fileFormatTag,
        info.container,
        count(info.dataBytesClaimed),
        count(info.factFrames),
        info.declaredFramesPerBlock,
        layout && info.dataBytes != UINT64_MAX
            ? adj_blocks(info.formatTag, info.channels, info.blockAlign, (double)info.dataBytes)
            : -1.0,
        layout && info.dataBytesClaimed != UINT64_MAX
            ? adj_count_frames(info.formatTag, info.channels, info.blockAlign, (double)info.dataBytesClaimed, hasFact,
                               count(info.factFrames))
            : -1.0,
        hasFact,
        info.channelMask,
    };
    for (int i = 0; i < kAdjWavFacts; ++i) out[i] = facts[i];
}

int32_t adj_wav_seek(AdjWav *w, double frame) {
    if (w->reader == NULL) return w->error;
    return ADPCM_WavSeekFrame(w->reader, (uint64_t)frame);
}

uint32_t adj_wav_read(AdjWav *w, int16_t *out, uint32_t frames) {
    if (w->reader == NULL) return 0;
    const size_t got = ADPCM_WavReadFrames(w->reader, out, frames);
    if (got < frames) w->error = ADPCM_WavLastError(w->reader);
    return (uint32_t)got;
}

uint32_t adj_wav_read_f32(AdjWav *w, float *left, float *right, uint32_t frames) {
    if (w->reader == NULL) return 0;
    if (w->info.channels != 2) {
        // A mono plane is the reader's own float read (samples / 32768.0f).
        const size_t got = ADPCM_WavReadFramesF32(w->reader, left, frames);
        if (got < frames) w->error = ADPCM_WavLastError(w->reader);
        return (uint32_t)got;
    }
    // Stereo frames must be split into planes anyway: scaling the 16-bit
    // samples as they are split (the same division, exact) is one pass over
    // them where the reader's floats would need a second.
    enum { kPieceFrames = 1024 };
    int16_t piece[2 * kPieceFrames];
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t want = frames - done < kPieceFrames ? frames - done : kPieceFrames;
        const uint32_t got = adj_wav_read(w, piece, want);
        adj_planar_f32(piece, got, 2, left + done, right + done);
        done += got;
        if (got < want) break;
    }
    return done;
}

void adj_wav_close(AdjWav *w) { adj_free(w); }

const char *adj_wav_error_text(int32_t error) { return ADPCM_WavErrorText(error); }

const char *adj_wav_format_name(uint32_t formatTag) { return ADPCM_WavFormatName(formatTag); }
