// SPDX-License-Identifier: MIT
// How many blocks the decoder's vector code decodes side by side: the
// reader hands it whole groups wherever it can, straight into the caller's
// buffer when a request holds them (decode_step.cpp). A host that wants its
// reads decoded so sizes them by directRequestFrames (the Python package
// does).
#pragma once

#include <cstdint>

#include "adpcmdec_vorn.h"
#include "engine/back_ends.h"
#include "reader_memory.h"

namespace adpcmdec_wav {

// A call with a part group costs the decoder per sample more than the copy
// out of the stage, so requests are decoded straight into, and the stage
// filled, in whole groups of channel-blocks (blocks times channels): of the
// widest lane group that the decoder's back-ends have for the stream's
// format (whether this build has it or not), halved until it fits the
// reader's stage and window, down to kLeastGroupChannelBlocks.
//
// The least: a whole group of the AVX2 and NEON rows. A reader in less
// memory than the default one whose stage or window cannot hold that many
// decodes its window straight to the caller instead (a compact reader).
inline constexpr uint32_t kLeastGroupChannelBlocks = 8;
static_assert(adpcmdec_vorn::kWidestLaneGroup >= kLeastGroupChannelBlocks);

// Whether `blocks` blocks decode into a stage of `stageSamples` (their
// samples, and their bytes within a quarter of its room in bytes, which the
// decoder asks) and fit a window of `windowBytes`.
constexpr bool groupFits(uint64_t blocks, uint64_t framesPerBlock, uint32_t channels, uint64_t blockAlign,
                         uint64_t stageSamples, uint64_t windowBytes) {
    return blocks * framesPerBlock * channels <= stageSamples && blocks * blockAlign <= stageSamples / 2 &&
           blocks * blockAlign <= windowBytes;
}

// The blocks of the lane group the reader decodes at once: the largest group
// as above that fits, else that of kLeastGroupChannelBlocks.
constexpr uint64_t laneGroupBlocks(adpcmdec_vorn::Format format, uint64_t framesPerBlock, uint32_t channels,
                                   uint64_t blockAlign, uint64_t stageSamples, uint64_t windowBytes) {
    for (uint32_t cb = adpcmdec_vorn::widestLaneGroup(format); cb > kLeastGroupChannelBlocks; cb /= 2)
        if (groupFits(cb / channels, framesPerBlock, channels, blockAlign, stageSamples, windowBytes))
            return cb / channels;
    return kLeastGroupChannelBlocks / channels;
}

// The input window is topped up below this many bytes: little to move to
// the front of the buffer before the next read.
inline constexpr uint64_t kRefillBytes = 8192;
// The most of a full-speed input that the default reader's window tops up.
inline constexpr uint64_t kLargestRefill = 65536;

// Bytes the window is topped up to, and never fewer than a lane group's
// blocks. Input that cannot keep a read waiting (memory, or a file: it can
// seek and tell its size) goes up to the decoder's full-speed input for the
// stream's blocks (ADPCM_FULL_SPEED_INPUT), as far as kLargestRefill; a pipe
// keeps to kRefillBytes, so that a live stream's samples come as its bytes
// do.
constexpr uint64_t refillBytes(uint64_t groupBlocks, uint64_t blockAlign, bool readsAheadFreely) {
    uint64_t bytes = kRefillBytes;
    if (readsAheadFreely) {
        const uint64_t fullSpeed = ADPCM_FULL_SPEED_INPUT(blockAlign);
        if (fullSpeed > bytes) bytes = fullSpeed < kLargestRefill ? fullSpeed : kLargestRefill;
    }
    return groupBlocks * blockAlign > bytes ? groupBlocks * blockAlign : bytes;
}

// Frames of a 16-bit request from a block boundary that the default reader
// of a file decodes straight into the caller's buffer, for a host that asks
// for whole lane groups so (the Python binding): as many of the default
// reader's groups as one top-up of its window holds; 0 where its stage holds
// no group, and then requests of any size go through the stage alike.
// `formatTag` as the file gives it (Xbox ADPCM is IMA ADPCM).
constexpr uint64_t directRequestFrames(uint32_t formatTag, uint32_t channels, uint64_t blockAlign,
                                       uint64_t framesPerBlock) {
    if (channels == 0 || blockAlign == 0) return 0;
    const auto format =
        formatTag == ADPCM_FORMAT_MSADPCM ? adpcmdec_vorn::Format::msAdpcm : adpcmdec_vorn::Format::imaAdpcm;
    const uint64_t blocks =
        laneGroupBlocks(format, framesPerBlock, channels, blockAlign, kDefaultStageSamples, kDefaultWindow);
    if (blocks == 0 || !groupFits(blocks, framesPerBlock, channels, blockAlign, kDefaultStageSamples, kDefaultWindow))
        return 0;
    return refillBytes(blocks, blockAlign, true) / (blocks * blockAlign) * blocks * framesPerBlock;
}

}  // namespace adpcmdec_wav
