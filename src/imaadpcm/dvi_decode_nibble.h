// SPDX-License-Identifier: MIT
// One IMA/DVI ADPCM code to one sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/byte_reader.h"
#include "imaadpcm/dvi_channel_state.h"
#include "imaadpcm/dvi_tables.h"

namespace adpcmdec_vorn {

inline int32_t clampDviIndex(int32_t index) {
    if (index < 0) return 0;
    if (index > kDviMaxIndex) return kDviMaxIndex;
    return index;
}

[[gnu::always_inline]] inline int16_t DviADPCM_DecodeNibble(DviADPCM_ChannelState &ch, unsigned code) {
    const int32_t i = clampDviIndex(ch.index);
    const int32_t step = DviADPCM_StepTable[static_cast<std::size_t>(i)];
    // Each term is truncated on its own; the sum is not (2m + 1) * step / 8.
    int32_t diff = step >> 3;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    if (code & 8u) diff = -diff;
    const int16_t sample = saturateToInt16(ch.sample + diff);
    ch.sample = sample;
    ch.index = i + DviADPCM_IndexTable[code];  // stored unclamped
    return sample;
}

}  // namespace adpcmdec_vorn
