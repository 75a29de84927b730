// SPDX-License-Identifier: MIT
// The block walker that the four routines run: the same framing, consumption
// and block positions as walkBlocks (block_walker.h), which stays the
// reference, but with no staging. Samples go straight to the output, runs of
// data units are decoded with the channel state in registers, and whole
// blocks may be decoded together.
//
// Beyond BlockLayout a layout supplies:
//   units(st, in, n, out):         n data units of one block, in order
//   blocks(st, in, n, align, out): n whole well-formed blocks of `align`
//                                  bytes; the channel records end as the
//                                  last block leaves them
#pragma once

#include <concepts>
#include <cstdint>

#include "decoder/block_walker.h"
#include "decoder/dec_state.h"

namespace adpcmdec_vorn {

template <class Layout>
concept RunLayout = BlockLayout<Layout> &&
                    requires(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t align, int16_t *out) {
                        Layout::units(st, in, n, out);
                        Layout::blocks(st, in, n, align, out);
                    };

// Whether a block of `blockAlign` bytes is a header and at least one whole
// data unit, so that the end-of-block test matches after its last unit.
template <class Layout>
constexpr bool isWellFormedBlock(uint32_t blockAlign) {
    return blockAlign >= Layout::headerSize + Layout::unitSize && (blockAlign - Layout::headerSize) % Layout::unitSize == 0;
}

// The samples of one well-formed block of `blockAlign` bytes.
template <class Layout>
constexpr uint32_t blockSamples(uint32_t blockAlign) {
    return Layout::headerSamples + (blockAlign - Layout::headerSize) / Layout::unitSize * Layout::unitSamples;
}

// Whole blocks one after another: each header, then its units as one run.
template <class Layout>
void decodeBlocksInTurn(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
    const uint32_t units = (blockAlign - Layout::headerSize) / Layout::unitSize;
    for (uint32_t b = 0; b < n; ++b) {
        Layout::header(st, in, st.stage);
        for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st.stage[k - 1];
        Layout::units(st, in + Layout::headerSize, units, out);
        in += blockAlign;
        out += units * Layout::unitSamples;
    }
}

// Where a run of data units from `pos` (not 0) returns the position to 0:
// the first point at or past which the reference's 16-bit count, moving in
// steps of U, equals blockAlign or wraps to 0. In a well-formed block that
// is blockAlign; in a block that never matches it, the wrap. Positions off
// the unit grid (only a state that the walker did not write holds one) may
// match blockAlign after the wrap, or never end.
template <class Layout>
constexpr uint32_t unitRunEnd(uint32_t pos, uint32_t blockAlign) {
    constexpr uint32_t U = Layout::unitSize;
    if (blockAlign > pos && (blockAlign - pos) % U == 0) return blockAlign;
    if ((0x10000u - pos) % U == 0) return 0x10000u;
    if ((blockAlign + 0x10000u - pos) % U == 0) return blockAlign + 0x10000u;
    return UINT32_MAX;
}

template <RunLayout Layout>
void walkBlocksFast(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize);
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize);
    constexpr uint32_t H = Layout::headerSize;
    constexpr uint32_t U = Layout::unitSize;

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    const bool wellFormed = isWellFormedBlock<Layout>(blockAlign);
    uint32_t left = inBytes;
    uint32_t pos = st->blockPos;
    int16_t *const outStart = out;

    for (;;) {
        if (pos == 0) {
            if (wellFormed && left >= blockAlign) {
                const uint32_t n = left / blockAlign;
                Layout::blocks(*st, in, n, blockAlign, out);
                in += n * blockAlign;
                left -= n * blockAlign;
                out += n * blockSamples<Layout>(blockAlign);
                continue;
            }
            if (left < H) break;
            Layout::header(*st, in, st->stage);
            for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st->stage[k - 1];
            in += H;
            left -= H;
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

    st->blockPos = static_cast<uint16_t>(pos);
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = static_cast<uint32_t>(out - outStart);
}

}  // namespace adpcmdec_vorn
