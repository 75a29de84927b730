// SPDX-License-Identifier: MIT
// How an ADPCM block divides into a header and data units, the framing the
// decoder walks by. The tool needs it to count samples, to find the block
// that holds a given sample, and to refuse block sizes that never end.
#pragma once

#include <cstdint>
#include <string>

namespace adpcmdec_tool {

struct BlockLayout {
    uint32_t headerBytes = 0;   // H
    uint32_t headerFrames = 0;  // samples per channel a header yields
    uint32_t unitBytes = 0;     // U
    uint32_t unitFrames = 0;    // samples per channel a data unit yields
    uint32_t blockAlign = 0;

    // Samples per channel of a whole block.
    uint64_t framesPerBlock() const { return framesIn(blockAlign); }
    // Samples per channel the decoder yields from the first `bytes` bytes
    // of a block (whole header and whole units only).
    uint64_t framesIn(uint64_t bytes) const;
    // Samples per channel of `bytes` bytes of block-aligned data, the last
    // block possibly cut short.
    uint64_t framesInData(uint64_t bytes) const;
};

// The layout for a format tag (2 or 0x11) and 1 or 2 channels. Returns false
// and explains in `why` when `blockAlign` is not a header followed by at least
// one whole data unit: the decoder would then never see a block end.
bool blockLayoutFor(uint16_t formatTag, uint16_t channels, uint16_t blockAlign, BlockLayout &out, std::string &why);

}  // namespace adpcmdec_tool
