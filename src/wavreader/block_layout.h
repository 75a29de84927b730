// SPDX-License-Identifier: MIT
// A stream's block layout as the reader counts with it: the decoder's framing
// of its format and channels (framing/block_framing.h) with the block size.
// It gives the frames in any number of data bytes and refuses block sizes
// that never end. The counts called from several places are kept out of
// line (noinline): on 32-bit targets each inline copy of their 64-bit
// arithmetic costs more code than the call.
#pragma once

#include <cstdint>

#include "framing/block_framing.h"

namespace adpcmdec_wav {

struct BlockLayout {
    uint32_t headerBytes;   // all channels' block headers
    uint32_t headerFrames;  // frames the headers yield
    uint32_t unitBytes;     // one data unit
    uint32_t unitFrames;    // frames one data unit yields
    uint32_t blockAlign;
    uint32_t framesPerBlock;

    // Frames the decoder yields from the first `bytes` bytes of a block:
    // whole header and whole units only.
    constexpr uint32_t framesIn(uint32_t bytes) const {
        if (bytes < headerBytes) return 0;
        return headerFrames + (bytes - headerBytes) / unitBytes * unitFrames;
    }
    // Frames of `bytes` bytes of block-aligned data, the last block possibly
    // cut short.
    [[gnu::noinline]] constexpr uint64_t framesInData(uint64_t bytes) const {
        return bytes / blockAlign * framesPerBlock + framesIn(static_cast<uint32_t>(bytes % blockAlign));
    }
};

// The layout for a supported format and channel count, or false (`out` as
// it was) when the decoder does not take them or `blockAlign` is not a header followed by at
// least one whole data unit (the decoder would never see such a block end).
[[gnu::noinline]] constexpr bool blockLayoutFor(uint32_t formatTag, uint16_t channels, uint16_t blockAlign,
                                                BlockLayout &out) {
    const adpcmdec_vorn::BlockFraming *f = adpcmdec_vorn::framingOf(formatTag, channels);
    if (f == nullptr || !f->isWellFormed(blockAlign)) return false;
    out = {f->headerBytes, f->headerFrames, f->unitBytes, f->unitFrames, blockAlign, 0};
    out.framesPerBlock = out.framesIn(blockAlign);
    return true;
}

}  // namespace adpcmdec_wav
