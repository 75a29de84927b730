// SPDX-License-Identifier: MIT
#include "block_layout.h"

namespace adpcmdec_tool {

uint64_t BlockLayout::framesIn(uint64_t bytes) const {
    if (bytes < headerBytes) return 0;
    return headerFrames + (bytes - headerBytes) / unitBytes * unitFrames;
}

uint64_t BlockLayout::framesInData(uint64_t bytes) const {
    return bytes / blockAlign * framesPerBlock() + framesIn(bytes % blockAlign);
}

bool blockLayoutFor(uint16_t formatTag, uint16_t channels, uint16_t blockAlign, BlockLayout &out, std::string &why) {
    const bool stereo = channels == 2;
    if (formatTag == 0x0002) {
        // 7 bytes per channel: predictor, delta, sample1, sample2; then one
        // byte holds a code for each channel in stereo, two codes in mono.
        out = stereo ? BlockLayout{14, 2, 1, 1, blockAlign} : BlockLayout{7, 2, 1, 2, blockAlign};
    } else {
        // 4 bytes per channel: first sample, step index, reserved. Stereo
        // interleaves 4 bytes (8 codes) of each channel.
        out = stereo ? BlockLayout{8, 1, 8, 8, blockAlign} : BlockLayout{4, 1, 1, 2, blockAlign};
    }
    if (blockAlign >= out.headerBytes + out.unitBytes && (blockAlign - out.headerBytes) % out.unitBytes == 0)
        return true;
    why = "block align " + std::to_string(blockAlign) + " does not hold a " + std::to_string(out.headerBytes) +
          "-byte header and whole " + std::to_string(out.unitBytes) + "-byte data units";
    return false;
}

}  // namespace adpcmdec_tool
