// SPDX-License-Identifier: MIT
// The frame count of a stream: what a full decode of its data yields, and
// whether the fact chunk's count trims it.
#pragma once

#include <cstdint>

#include "block_layout.h"

namespace adpcmdec_wav {

struct FrameCount {
    uint64_t frames;
    bool factIgnored;
};

// A fact count only says how much of the last block is padding: it trims
// when it falls inside the last block that yields frames, a block cut short
// counted as the frames it holds. Any other count (writers that store frames
// / 2 for stereo, or 0) would drop or invent whole blocks, so it is ignored
// and every block is decoded. `hasFact` false: no fact chunk.
constexpr FrameCount countFrames(const BlockLayout &layout, uint64_t dataBytes, bool hasFact, uint64_t fact) {
    const uint64_t total = layout.framesInData(dataBytes);
    if (!hasFact) return {total, false};
    // The last block's frames: those of the block cut short, else a whole
    // block's. (No data: a count of 0 agrees, and no other.)
    const uint64_t cutBlockFrames = layout.framesIn(static_cast<uint32_t>(dataBytes % layout.blockAlign));
    const uint64_t lastBlockFrames = cutBlockFrames > 0 ? cutBlockFrames : layout.framesPerBlock;
    if (fact <= total && total < fact + lastBlockFrames) return {fact, false};
    return {total, true};
}

namespace fact_rule_checks {
constexpr BlockLayout imaMono256() {
    BlockLayout l{};
    blockLayoutFor(0x11, 1, 256, l);
    return l;
}
// 3 blocks of 505 frames and a cut block of 100 bytes (1 + 2 * 96 frames).
static_assert(countFrames(imaMono256(), 868, true, 1515 + 193).frames == 1515 + 193);
static_assert(countFrames(imaMono256(), 868, true, 1516).frames == 1516);
static_assert(countFrames(imaMono256(), 868, true, 1515).factIgnored);
static_assert(countFrames(imaMono256(), 868, true, 1515 + 194).factIgnored);
static_assert(countFrames(imaMono256(), 768, true, 0).factIgnored);
static_assert(!countFrames(imaMono256(), 0, true, 0).factIgnored);
}  // namespace fact_rule_checks

}  // namespace adpcmdec_wav
