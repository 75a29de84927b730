// SPDX-License-Identifier: MIT
// The reference walker: the block walk done byte by byte, each header and
// data unit staged and written out from the stage, with a 16-bit block
// position and the end-of-block test after every unit. It runs the
// library's own layouts (their header and unit steps); the routines that the
// library ships (src/engine/block_walker.h and the dispatch behind it) must
// give exactly its samples, consumption and state.
#pragma once

#include <cstdint>

#include "adpcmdec_vorn.h"
#include "engine/dec_state.h"
#include "engine/format_layout.h"
#include "imaadpcm/dvi_layouts.h"
#include "msadpcm/ms_layouts.h"

namespace differential {

template <adpcmdec_vorn::FormatLayout Layout>
void referenceWalk(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(adpcmdec_vorn::FramingChecks<Layout>::ok);
    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    uint32_t left = inBytes;
    uint16_t pos = st->blockPos;
    uint32_t written = 0;
    unsigned staged = 0;  // pending is 0 whenever a call starts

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
            // No end-of-block test after a header.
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

inline void referenceRoutine(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    using namespace adpcmdec_vorn;
    const bool ms = st->formatTag == ADPCM_FORMAT_MSADPCM;
    const bool stereo = st->channels == 2;
    if (ms && stereo)
        referenceWalk<MsStereoLayout>(st, in, out);
    else if (ms)
        referenceWalk<MsMonoLayout>(st, in, out);
    else if (stereo)
        referenceWalk<DviStereoLayout>(st, in, out);
    else
        referenceWalk<DviMonoLayout>(st, in, out);
}

// What ADPCM_Decode does for a set-up state, with the reference walker.
inline uint32_t referenceDecode(ADPCM_DecState *st, const uint8_t *in, uint32_t inSize, int16_t *out,
                                uint32_t *outSize) {
    const uint32_t fit = *outSize / 4;
    st->inBytes = inSize < fit ? inSize : fit;
    referenceRoutine(st, in, out);
    *outSize = st->outSamples * 2;
    return st->usedBytes;
}

}  // namespace differential
