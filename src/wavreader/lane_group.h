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

namespace adpcmdec_wav {

// Channel-blocks (blocks times channels) of the widest lane group that the
// decoder's back-ends have: a call with a part group costs per sample more
// than the copy out of the stage, so requests are decoded straight into in
// whole groups.
inline constexpr uint64_t kDirectChannelBlocks = adpcmdec_vorn::kWidestLaneGroup;

// The input window is topped up below this many bytes: enough for the
// stage's whole blocks at the usual block sizes, and little to move to the
// front of the buffer before the next read.
inline constexpr uint32_t kRefillBytes = 8192;
// The most of a full-speed input that the default reader's window tops up.
inline constexpr uint32_t kLargestRefill = 65536;

// Bytes the window is topped up to. Input that cannot keep a read waiting
// (memory, or a file: it can seek and tell its size) goes up to the
// decoder's full-speed input for the stream's blocks (ADPCM_FULL_SPEED_INPUT),
// as far as the default window holds it; a pipe keeps to kRefillBytes, so
// that a live stream's samples come as its bytes do.
constexpr uint64_t refillBytes(uint32_t blockAlign, bool readsAheadFreely) {
    const uint64_t fullSpeed = ADPCM_FULL_SPEED_INPUT(blockAlign);
    if (!readsAheadFreely || fullSpeed <= kRefillBytes) return kRefillBytes;
    return fullSpeed < kLargestRefill ? fullSpeed : kLargestRefill;
}

// Frames of a 16-bit request from a block boundary that the default reader
// of a file decodes straight into the caller's buffer in one decoder call:
// the whole lane groups of blocks that one refill of its window holds. 0
// when a lane group of these blocks is larger than a refill; then requests
// of any size go through the stage alike.
constexpr uint64_t directRequestFrames(uint32_t channels, uint32_t blockAlign, uint32_t framesPerBlock) {
    if (channels == 0 || blockAlign == 0) return 0;
    const uint64_t refill = refillBytes(blockAlign, true);
    const uint64_t groupBlocks = kDirectChannelBlocks / channels;
    const uint64_t groupBytes = groupBlocks * blockAlign;
    if (groupBlocks == 0 || groupBytes > refill) return 0;
    return refill / groupBytes * groupBlocks * framesPerBlock;
}

}  // namespace adpcmdec_wav
