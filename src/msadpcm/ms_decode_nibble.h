// SPDX-License-Identifier: MIT
// One Microsoft ADPCM code to one sample.
#pragma once

#include <cstdint>

#include "engine/channel_states.h"
#include "engine/compact_build.h"
#include "engine/saturate.h"
#include "msadpcm/ms_tables.h"

namespace adpcmdec_vorn {

ADPCMDEC_STEP inline int16_t MSADPCM_DecodeNibble(MSADPCM_ChannelState &ch, unsigned code) {
    const int32_t signedCode = static_cast<int32_t>(code ^ 8u) - 8;  // -8..7
    // Each product fits 32 bits, but their sum may not (two products of
    // -32768 * -32768 make 2^31): the sum wraps like 32-bit hardware, then
    // the arithmetic shift rounds toward minus infinity (-192 >> 8 == -1).
    const uint32_t sum = static_cast<uint32_t>(ch.sample1 * ch.coef1) + static_cast<uint32_t>(ch.sample2 * ch.coef2);
    const int32_t prediction = static_cast<int32_t>(sum) >> 8;
    const int16_t sample = saturateToInt16(prediction + signedCode * static_cast<int32_t>(ch.delta));

    // The floor of 16 comes before the cut to 16 bits: a product that
    // reaches 65536 stores a delta of 0.
    uint32_t nextDelta = (static_cast<uint32_t>(ch.delta) * static_cast<uint32_t>(MSADPCM_AdaptTable[code])) >> 8;
    if (nextDelta < 16) nextDelta = 16;
    ch.delta = static_cast<uint16_t>(nextDelta);

    ch.sample2 = ch.sample1;
    ch.sample1 = sample;
    return sample;
}

}  // namespace adpcmdec_vorn
