// SPDX-License-Identifier: MIT
// The reference walker (block_walker.h) over the library's own layouts, as
// test-local routines, and ADPCM_Decode's framing around them.
#pragma once

#include <cstdint>

#include "adpcmdec_vorn.h"
#include "decoder/block_walker.h"
#include "imaadpcm/dvi_layouts.h"
#include "msadpcm/ms_layouts.h"

namespace differential {

inline void referenceRoutine(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    using namespace adpcmdec_vorn;
    const bool ms = st->formatTag == ADPCM_FORMAT_MSADPCM;
    const bool stereo = st->channels == 2;
    if (ms && stereo) walkBlocks<MsStereoLayout>(st, in, out);
    else if (ms) walkBlocks<MsMonoLayout>(st, in, out);
    else if (stereo) walkBlocks<DviStereoLayout>(st, in, out);
    else walkBlocks<DviMonoLayout>(st, in, out);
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
