// SPDX-License-Identifier: MIT
// The signed difference that an IMA/DVI ADPCM code adds to the last sample,
// for each clamped step index and 4-bit code, entry 16 * index + code: built
// at compile time by the published shift-and-add form, so that decoding
// needs one load in place of the shifts and adds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaadpcm/dvi_tables.h"

namespace adpcmdec_vorn {

constexpr int32_t dviDifference(int32_t step, unsigned code) {
    // Each term is truncated on its own; the sum is not (2m + 1) * step / 8.
    int32_t diff = step >> 3;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    return (code & 8u) ? -diff : diff;
}

inline constexpr std::array<int32_t, 16 * (kDviMaxIndex + 1)> DviADPCM_DiffTable = [] {
    std::array<int32_t, 16 * (kDviMaxIndex + 1)> table{};
    for (std::size_t i = 0; i <= static_cast<std::size_t>(kDviMaxIndex); ++i)
        for (unsigned code = 0; code < 16; ++code) table[16 * i + code] = dviDifference(DviADPCM_StepTable[i], code);
    return table;
}();

// Reference points of the published algorithm: at step 7, code 7 adds 11;
// at step 32767, code 7 adds 61436 (which the sum then saturates).
static_assert(DviADPCM_DiffTable[7] == 11 && DviADPCM_DiffTable[15] == -11 && DviADPCM_DiffTable[8] == 0);
static_assert(DviADPCM_DiffTable[16 * 88 + 7] == 61436);

}  // namespace adpcmdec_vorn
