// SPDX-License-Identifier: MIT
// The walk over a RIFF or RF64 WAVE file's chunks, up to the first byte of
// the data chunk and after it.
#pragma once

#include <cstdint>

#include "adpcmdec_wav.h"
#include "byte_input.h"
#include "chunk_list.h"

namespace adpcmdec_wav {

inline constexpr uint16_t kTagPcm = 0x0001;
inline constexpr uint16_t kTagMsAdpcm = 0x0002;
inline constexpr uint16_t kTagFloat = 0x0003;
inline constexpr uint16_t kTagALaw = 0x0006;
inline constexpr uint16_t kTagMuLaw = 0x0007;
inline constexpr uint16_t kTagImaAdpcm = 0x0011;
inline constexpr uint16_t kTagXboxAdpcm = 0x0069;
inline constexpr uint16_t kTagExtensible = 0xFFFE;

// The format code the decoder is given: Xbox ADPCM is the IMA ADPCM
// bitstream and block layout under a tag of its own.
inline uint32_t decoderTagOf(uint32_t formatTag) { return formatTag == kTagXboxAdpcm ? kTagImaAdpcm : formatTag; }

struct HeaderFacts {
    bool haveFact = false;      // a fact count to apply (see factFrames)
    uint64_t claimedBytes = 0;  // set where the walk reaches the data (info.dataBytesClaimed)
};

// One walk over chunk headers (walkChunks) serves both ends of the data:
// before it, up to the data chunk, reading fmt, fact and ds64 on the way;
// after it, on input that can seek, listing chunks to the end of the input.
struct ChunkWalk {
    ByteInput &in;
    ChunkList chunks;
    ADPCM_WavInfo &info;
    HeaderFacts facts;
    uint64_t inputSize = kUnknown;  // kUnknown before the data: a chunk there past the input's end would leave no data
    bool afterData = false, rf64 = false;
    bool haveFormat = false, haveDs64 = false, haveFactChunk = false;
    uint32_t factValue = 0;
    uint64_t ds64Data = 0, ds64Samples = 0;
};

// The walk from the input's position. Before the data (the input after the
// RIFF header): fills the fmt-chunk fields of `w.info`, factFrames,
// dataBytesClaimed and dataOffset, and `w.facts`, leaving the input at the
// first data byte, and lists the other chunks before the data; returns 0 or
// the error, the format itself not judged here. With `w.afterData` set and
// the input moved after the data chunk: lists the chunks from there to the
// end of the input (`w.inputSize`, kUnknown when not known, cuts a size
// that claims more than is there), seeking over their bodies; stops at an
// RF64 size that only a ds64 table gives, and at bytes that are not a chunk
// header. Leaves the input anywhere after where it started; 0 or the
// input's error.
int32_t walkChunks(ChunkWalk &w);

}  // namespace adpcmdec_wav
