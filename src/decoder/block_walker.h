// SPDX-License-Identifier: MIT
// The one loop behind all four decoding routines.
//
// A Layout supplies the framing of its block format:
//   headerSize, headerSamples: bytes and samples of a block header
//   unitSize, unitSamples:     bytes and samples of a data unit
//   header(st, in, stage), unit(st, in, stage): decode one header or unit,
//     updating the channel records and staging the samples so that the first
//     in output order sits in the highest slot.
#pragma once

#include <concepts>
#include <cstdint>

#include "decoder/dec_state.h"

namespace adpcmdec_vorn {

template <class Layout>
concept BlockLayout = requires(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
    { Layout::headerSize } -> std::convertible_to<uint32_t>;
    { Layout::unitSize } -> std::convertible_to<uint32_t>;
    Layout::header(st, in, stage);
    Layout::unit(st, in, stage);
};

template <BlockLayout Layout>
void walkBlocks(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(Layout::headerSamples <= kStageSlots && Layout::unitSamples <= kStageSlots);
    // The output bound that ADPCM_Decode relies on: at most two samples per
    // consumed byte.
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize);
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize);

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    uint32_t left = inBytes;
    uint16_t pos = st->blockPos;
    uint32_t written = 0;
    // Nothing is ever staged between calls (pending is 0 whenever a call
    // returns), so a call starts with an empty stage.
    unsigned staged = 0;

    for (;;) {
        while (staged > 0) {
            --staged;
            out[written++] = st->stage[staged];
        }
        if (pos == 0) {
            if (left < Layout::headerSize) break;
            Layout::header(*st, in, st->stage);
            in += Layout::headerSize;
            left -= Layout::headerSize;
            // No end-of-block test after a header: a block must hold at least
            // one data unit to end where blockAlign says.
            pos = Layout::headerSize;
            staged = Layout::headerSamples;
        } else {
            if (left < Layout::unitSize) break;
            Layout::unit(*st, in, st->stage);
            in += Layout::unitSize;
            left -= Layout::unitSize;
            staged = Layout::unitSamples;
            // 16-bit position: in a block that never matches blockAlign (too
            // short, or not header + whole units) it wraps to 0 after 64 KiB
            // and the next bytes are read as a header.
            pos = static_cast<uint16_t>(pos + Layout::unitSize);
            if (pos == blockAlign) pos = 0;
        }
    }

    st->blockPos = pos;
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = written;
}

}  // namespace adpcmdec_vorn
