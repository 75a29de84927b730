// SPDX-License-Identifier: MIT
// One IMA/DVI ADPCM code to one sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/channel_states.h"
#include "engine/compact_build.h"
#include "engine/saturate.h"
#include "imaadpcm/dvi_diff_table.h"
#include "imaadpcm/dvi_tables.h"

namespace adpcmdec_vorn {

inline int32_t clampDviIndex(int32_t index) {
    if (index < 0) return 0;
    if (index > kDviMaxIndex) return kDviMaxIndex;
    return index;
}

// The difference a code adds at a (clamped) step index: from
// DviADPCM_DiffTable (the step's shift-and-add terms, summed at compile
// time), one load on the serial path. The compact build sums the terms
// here, as the table was built, and links no table. Every IMA step of the
// engine takes its difference from here.
ADPCMDEC_STEP inline int32_t dviDifferenceAt(int32_t clampedIndex, unsigned code) {
#if ADPCMDEC_COMPACT
    return dviDifference(DviADPCM_StepTable[static_cast<std::size_t>(clampedIndex)], code);
#else
    return DviADPCM_DiffTable[static_cast<std::size_t>(16 * clampedIndex) + code];
#endif
}

// The same by the table row, kDviRowScale times the clamped index: the row
// of DviADPCM_DiffTable, or in the compact build the index itself.
inline constexpr std::ptrdiff_t kDviRowScale = ADPCMDEC_COMPACT ? 1 : 16;
ADPCMDEC_STEP inline int32_t dviDifferenceInRow(std::ptrdiff_t row, unsigned code) {
#if ADPCMDEC_COMPACT
    return dviDifference(DviADPCM_StepTable[static_cast<std::size_t>(row)], code);
#else
    return DviADPCM_DiffTable[static_cast<std::size_t>(row) + code];
#endif
}

ADPCMDEC_STEP inline int16_t DviADPCM_DecodeNibble(DviADPCM_ChannelState &ch, unsigned code) {
    const int32_t i = clampDviIndex(ch.index);
    const int16_t sample = saturateToInt16(ch.sample + dviDifferenceAt(i, code));
    ch.sample = sample;
    ch.index = i + DviADPCM_IndexTable[code];  // stored unclamped
    return sample;
}

}  // namespace adpcmdec_vorn
