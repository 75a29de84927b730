// SPDX-License-Identifier: MIT
// ADPCM_WavReader: everything one reader knows, in the caller's memory: this
// record, then the stage of decoded samples and, for input through the
// callbacks, the input window (reader_memory.h sizes them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "adpcmdec_wav.h"
#include "block_layout.h"
#include "byte_input.h"

namespace adpcmdec_wav {

inline constexpr uint32_t kReaderMagic = 0x57415652u;  // "RVAW"
// Room for the decoder state, which its size query reports (156 bytes).
inline constexpr uint32_t kDecoderRoom = 160;
// No input holds 2^62 bytes. Data sizes and frames are cut at this end
// offset, so that the data's end offset, the offset of any frame's block and
// a frame count (at most two frames a byte) stay within 64 bits.
inline constexpr uint64_t kLargestDataEnd = uint64_t{1} << 62;

// A chunk other than fmt, fact, data and ds64, as ADPCM_WavChunkAt tells it.
struct ChunkEntry {
    uint8_t id[4];
    uint32_t size;    // body bytes, without the pad byte
    uint64_t offset;  // input offset of the body
};

}  // namespace adpcmdec_wav

struct ADPCM_WavReader {
    // The fields used most come first: on Thumb-2 (microcontrollers) a load
    // or store of a byte within 32 bytes of the record's start, or of a word
    // within 124, is an instruction of half the size.
    uint32_t magic;
    uint32_t stageSamples;  // the stage's capacity (the stage follows the record: stageOf)
    // From here to `headerFrames` the open starts from zeros (openReader).
    bool framesExact;  // info.frames and info.dataBytes are final
    bool factPending;  // the fact rule waits for the end of the data to show
    bool factTrims;    // endFrame comes from the fact count
    bool compact;  // the stage or the window cannot hold a lane group of this stream's blocks (always in the compact
                   // build)
    int32_t lastError;
    uint32_t stageHead, stageTail;  // staged samples: stage[stageHead, stageTail) start at `position`
    uint32_t groupBlocks;           // blocks of the lane group the reader decodes at once (lane_group.h)
    uint32_t chunkCount;
    adpcmdec_wav::BlockLayout layout;
    ADPCM_WavInfo info;
    uint64_t dataEnd;       // input offset after the last data byte to read; kUnknown: to the end of the input
    uint64_t factBlock;     // pending: the block the fact count falls in
    uint64_t endFrame;      // no frame at or after it is handed out; kUnknown while not known
    uint64_t decodedFrame;  // the frame the decoder's next sample belongs to
    uint64_t position;      // the frame the next read hands out
    uint64_t headerFrames;  // the frames the data chunk's header leaves possible (a seek's bound)
    adpcmdec_wav::ByteInput input;
    adpcmdec_wav::ChunkEntry chunks[ADPCM_WAV_CHUNKS_LISTED];
    alignas(void *) unsigned char decoder[adpcmdec_wav::kDecoderRoom];  // the decoder asks pointer alignment
};

struct ADPCM_DecState;

namespace adpcmdec_wav {

// The record's bytes in the caller's memory: the stage follows them.
inline constexpr uint32_t kRecordBytes = (sizeof(ADPCM_WavReader) + 15) / 16 * 16;

inline ADPCM_DecState *decoderOf(ADPCM_WavReader &r) { return reinterpret_cast<ADPCM_DecState *>(r.decoder); }
inline int16_t *stageOf(ADPCM_WavReader &r) {
    return reinterpret_cast<int16_t *>(reinterpret_cast<unsigned char *>(&r) + kRecordBytes);
}

// Reads the header through r.input (already opened) and sets up the rest;
// the caller has cleared r.magic, which marks the reader open on success.
int32_t openReader(ADPCM_WavReader &r);
// Where a read puts its frames: 16-bit samples, or floats (samples / 32768)
// when f32 is set.
struct Samples {
    int16_t *s16;
    float *f32;
};
// reading.cpp
size_t readFrames(ADPCM_WavReader &r, Samples out, size_t frames);
// seeking.cpp; sets r.lastError.
int32_t seekFrame(ADPCM_WavReader &r, uint64_t frame);

}  // namespace adpcmdec_wav
