// SPDX-License-Identifier: MIT
// Constant tables of IMA/DVI ADPCM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace adpcmdec_vorn {

// Index adjustment by the whole 4-bit code, sign bit included.
inline constexpr std::array<int16_t, 16> DviADPCM_IndexTable{
    -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8,
};

// Highest usable index into the step table. The table's size comes from it (88 + 1 = 89 entries),
// so the two must change together.
inline constexpr int32_t kDviMaxIndex = 88;

// Each entry is about 1.1 times the one before, so eight indices up roughly double the step: 16 at
// index 8, 34 at 16, 73 at 24. The last entry is the largest int16_t.
inline constexpr std::array<int16_t, kDviMaxIndex + 1> DviADPCM_StepTable{
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

// Too few initializers would still compile and leave zeros at the end; these spot checks catch
// entries that have shifted.
static_assert(DviADPCM_StepTable[0] == 7 && DviADPCM_StepTable[1] == 8 && DviADPCM_StepTable[8] == 16);
static_assert(DviADPCM_StepTable[20] == 50 && DviADPCM_StepTable[40] == 337 && DviADPCM_StepTable[60] == 2272);
static_assert(DviADPCM_StepTable[80] == 15289 && DviADPCM_StepTable[87] == 29794 && DviADPCM_StepTable[88] == 32767);

// Strict: an equal neighbour fails too, as does a trailing zero.
constexpr bool stepTableRises() {
    // Starts at 1 because each entry is compared with its predecessor.
    for (std::size_t i = 1; i < DviADPCM_StepTable.size(); ++i)
        if (DviADPCM_StepTable[i] <= DviADPCM_StepTable[i - 1]) return false;
    return true;
}
static_assert(stepTableRises());

}  // namespace adpcmdec_vorn
