// SPDX-License-Identifier: MIT
// Block and frame counts as the WAVE reader makes them, for wavInfo() and
// for WavStream, which sees the data chunk arrive piece by piece and must end
// with the count the reader gives the whole file. Counts cross as doubles.
#include <cstdint>

#include "binding.h"
#include "wavreader/block_layout.h"
#include "wavreader/fact_rule.h"

namespace {

bool layoutOf(uint32_t formatTag, uint32_t channels, uint32_t blockAlign, adpcmdec_wav::BlockLayout &layout) {
    return (formatTag == 0x0002 || formatTag == 0x0011) && (channels == 1 || channels == 2) && blockAlign <= 0xFFFF &&
           adpcmdec_wav::blockLayoutFor(formatTag, static_cast<uint16_t>(channels), static_cast<uint16_t>(blockAlign),
                                        layout);
}

}  // namespace

extern "C" {

// Bytes after the last whole block count as a block only when they hold its
// header: a shorter fragment yields no frames.
double adj_blocks(uint32_t formatTag, uint32_t channels, uint32_t blockAlign, double dataBytes) {
    adpcmdec_wav::BlockLayout layout{};
    if (!layoutOf(formatTag, channels, blockAlign, layout) || dataBytes < 0) return -1.0;
    const auto bytes = static_cast<uint64_t>(dataBytes);
    return static_cast<double>(bytes / blockAlign + (bytes % blockAlign >= layout.headerBytes ? 1 : 0));
}

// The frame count of `dataBytes` bytes of data with the fact rule applied.
double adj_count_frames(uint32_t formatTag, uint32_t channels, uint32_t blockAlign, double dataBytes, int32_t hasFact,
                        double fact) {
    adpcmdec_wav::BlockLayout layout{};
    if (!layoutOf(formatTag, channels, blockAlign, layout) || dataBytes < 0) return -1.0;
    return static_cast<double>(adpcmdec_wav::countFrames(layout, static_cast<uint64_t>(dataBytes), hasFact != 0,
                                                         hasFact != 0 ? static_cast<uint64_t>(fact) : 0)
                                   .frames);
}

// Frames that a full decode of `dataBytes` bytes yields, no fact applied.
double adj_frames_in_data(uint32_t formatTag, uint32_t channels, uint32_t blockAlign, double dataBytes) {
    adpcmdec_wav::BlockLayout layout{};
    if (!layoutOf(formatTag, channels, blockAlign, layout) || dataBytes < 0) return -1.0;
    return static_cast<double>(layout.framesInData(static_cast<uint64_t>(dataBytes)));
}

// Whether the reader applies a fact count: there is one, and it is not the
// 0 that streaming writers leave in a file of unknown length.
int32_t adj_fact_applies(uint64_t factFrames, uint64_t dataBytesClaimed) {
    return factFrames != UINT64_MAX && !(factFrames == 0 && dataBytesClaimed == UINT64_MAX);
}

}  // extern "C"
