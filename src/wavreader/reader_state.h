// SPDX-License-Identifier: MIT
// ADPCM_WavReader: everything one reader knows, in the caller's memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adpcmdec_wav.h"
#include "block_layout.h"
#include "byte_input.h"

namespace adpcmdec_wav {

inline constexpr uint32_t kReaderMagic = 0x57415652u;  // "RVAW"
// Room for the decoder state, which its size query reports (156 bytes).
inline constexpr uint32_t kDecoderRoom = 192;
// Samples decoded ahead for the part of a request that is not whole lane
// groups of blocks, and where leading frames of a block are dropped. It
// holds one lane group of the decoder's vector code (eight channel-blocks)
// of the usual block sizes up to 1024 bytes of Microsoft ADPCM mono and
// 2048 of stereo; the reader decodes no more than that group ahead, which
// keeps what it writes and copies out again in the nearest cache.
inline constexpr uint32_t kStageSamples = 16384;
// No input holds 2^62 bytes. Data sizes and frames are cut at this end
// offset, so that the data's end offset, the offset of any frame's block and
// a frame count (at most two frames a byte) stay within 64 bits.
inline constexpr uint64_t kLargestDataEnd = uint64_t{1} << 62;

}  // namespace adpcmdec_wav

struct ADPCM_WavReader {
    uint32_t magic;
    int32_t lastError;
    ADPCM_WavInfo info;
    adpcmdec_wav::BlockLayout layout;
    uint64_t dataEnd;               // input offset after the last data byte to read; kUnknown: to the end of the input
    bool framesExact;               // info.frames and info.dataBytes are final
    bool factPending;               // the fact rule waits for the end of the data to show
    bool factTrims;                 // endFrame comes from the fact count
    uint64_t factBlock;             // pending: the block the fact count falls in
    uint64_t endFrame;              // no frame at or after it is handed out; kUnknown while not known
    uint64_t decodedFrame;          // the frame the decoder's next sample belongs to
    uint64_t position;              // the frame the next read hands out
    uint32_t stageHead, stageTail;  // staged samples: stage[stageHead, stageTail) start at `position`
    alignas(void *) unsigned char decoder[adpcmdec_wav::kDecoderRoom];  // the decoder asks pointer alignment
    int16_t stage[adpcmdec_wav::kStageSamples];
    adpcmdec_wav::ByteInput input;
};

struct ADPCM_DecState;

namespace adpcmdec_wav {

inline ADPCM_DecState *decoderOf(ADPCM_WavReader &r) { return reinterpret_cast<ADPCM_DecState *>(r.decoder); }

// Reads the header through r.input (already opened) and sets up the rest.
int32_t openReader(ADPCM_WavReader &r);
// reading.cpp
size_t readFrames(ADPCM_WavReader &r, int16_t *out, size_t frames);
// seeking.cpp; sets r.lastError.
int32_t seekFrame(ADPCM_WavReader &r, uint64_t frame);

}  // namespace adpcmdec_wav
