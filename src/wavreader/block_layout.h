// SPDX-License-Identifier: MIT
// How an ADPCM block divides into a header and data units, the framing the
// decoder walks by: it gives the frames in any number of data bytes, the
// block that holds a frame, and refuses block sizes that never end.
#pragma once

#include <cstdint>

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
    constexpr uint64_t framesIn(uint64_t bytes) const {
        if (bytes < headerBytes) return 0;
        return headerFrames + (bytes - headerBytes) / unitBytes * unitFrames;
    }
    // Frames of `bytes` bytes of block-aligned data, the last block possibly
    // cut short.
    constexpr uint64_t framesInData(uint64_t bytes) const {
        return bytes / blockAlign * framesPerBlock + framesIn(bytes % blockAlign);
    }
};

// Microsoft ADPCM: 7 header bytes per channel (predictor, delta, two
// samples) yielding two frames, then one byte holds a code for each channel
// in stereo, two codes in mono. IMA ADPCM: 4 header bytes per channel (first
// sample, step index, reserved) yielding one frame; stereo interleaves 4
// bytes (8 codes) of each channel.
constexpr BlockLayout unitsOf(uint32_t formatTag, uint16_t channels) {
    const bool stereo = channels == 2;
    if (formatTag == 0x0002) return stereo ? BlockLayout{14, 2, 1, 1, 0, 0} : BlockLayout{7, 2, 1, 2, 0, 0};
    return stereo ? BlockLayout{8, 1, 8, 8, 0, 0} : BlockLayout{4, 1, 1, 2, 0, 0};
}

// The layout for a supported format and channel count, or false when
// `blockAlign` is not a header followed by at least one whole data unit (the
// decoder would never see such a block end).
constexpr bool blockLayoutFor(uint32_t formatTag, uint16_t channels, uint16_t blockAlign, BlockLayout &out) {
    out = unitsOf(formatTag, channels);
    out.blockAlign = blockAlign;
    if (blockAlign < out.headerBytes + out.unitBytes || (blockAlign - out.headerBytes) % out.unitBytes != 0)
        return false;
    out.framesPerBlock = static_cast<uint32_t>(out.framesIn(blockAlign));
    return true;
}

static_assert(unitsOf(0x11, 1).framesIn(256) == 505);
static_assert(unitsOf(0x11, 2).framesIn(2048) == 2041);
static_assert(unitsOf(0x02, 1).framesIn(256) == 500);
static_assert(unitsOf(0x02, 2).framesIn(1024) == 1012);

}  // namespace adpcmdec_wav
