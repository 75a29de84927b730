// SPDX-License-Identifier: MIT
// The block walker that the four decoding routines run. It frames the input
// into block headers and data units exactly as a byte-by-byte walk with a
// 16-bit block position would (tests/reference_walker.h holds that walk, and
// tests/differential/ compares the two), but writes samples straight to the
// output, decodes runs of data units with the channel state in registers, and
// hands runs of whole blocks to the dispatch point (lane_dispatch.h).
#pragma once

#include <cstdint>

#include "engine/dec_state.h"
#include "engine/format_layout.h"
#include "engine/lane_dispatch.h"

namespace adpcmdec_vorn {

// Where a run of data units from `pos` (not 0) returns the position to 0:
// the first point at or past which the 16-bit position, moving in steps of
// U, equals blockAlign or wraps to 0. In a well-formed block that is
// blockAlign; in a block that never matches it, the wrap. Positions off the
// unit grid (only a state that the walker did not write holds one) may match
// blockAlign after the wrap, or never end.
template <class Layout>
constexpr uint32_t unitRunEnd(uint32_t pos, uint32_t blockAlign) {
    constexpr uint32_t U = Layout::unitSize;
    if (blockAlign > pos && (blockAlign - pos) % U == 0) return blockAlign;
    if ((0x10000u - pos) % U == 0) return 0x10000u;
    if ((blockAlign + 0x10000u - pos) % U == 0) return blockAlign + 0x10000u;
    return UINT32_MAX;
}

template <RunLayout Layout>
void walkBlocks(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(FramingChecks<Layout>::ok);
    constexpr uint32_t H = Layout::headerSize;
    constexpr uint32_t U = Layout::unitSize;

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    const bool wellFormed = Layout::kFraming.isWellFormed(blockAlign);
    uint32_t left = inBytes;
    uint32_t pos = st->blockPos;
    int16_t *const outStart = out;

    for (;;) {
        if (pos == 0) {
            if (wellFormed && left >= blockAlign) {
                const uint32_t n = left / blockAlign;
                decodeWholeBlocks<Layout>(*st, in, n, blockAlign, out, left - n * blockAlign);
                in += n * blockAlign;
                left -= n * blockAlign;
                out += n * blockSamples<Layout>(blockAlign);
                continue;
            }
            if (left < H) break;
            Layout::header(*st, in, st->stage);
            out = writeStagedHeader<Layout>(*st, out);
            in += H;
            left -= H;
            // No end-of-block test after a header: a block must hold at least
            // one data unit to end where blockAlign says.
            pos = H;
        }
        const uint32_t end = unitRunEnd<Layout>(pos, blockAlign);
        uint32_t n = (end - pos) / U;
        if (left / U < n) n = left / U;
        if (n == 0) break;
        Layout::units(*st, in, n, out);
        in += n * U;
        left -= n * U;
        out += n * Layout::unitSamples;
        pos += n * U;
        if (pos == end) pos = 0;
        pos &= 0xFFFFu;
    }

    // Nothing is staged between calls: pending is 0 whenever a call returns.
    st->blockPos = static_cast<uint16_t>(pos);
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = static_cast<uint32_t>(out - outStart);
}

}  // namespace adpcmdec_vorn
