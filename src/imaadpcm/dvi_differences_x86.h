// SPDX-License-Identifier: MIT
// DviADPCM_DiffTable entries for four 32-bit lanes at once, on x86-64. There
// is no gather before AVX2, and on current processors vpgatherdd is slower
// than two 64-bit extracts and four scalar loads, so the SSE4.1 and the AVX2
// lanes (one call per 128-bit half) both look up this way.
#pragma once

#include <cstdint>

#include "engine/x86/sse41_lanes.h"
#include "imaadpcm/dvi_diff_table.h"

namespace adpcmdec_vorn::sse41 {

ADPCMDEC_SSE41 __m128i lookUpDifferences4(__m128i entries) {
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(entries));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(entries, 1));
    const int32_t *table = DviADPCM_DiffTable.data();
    return _mm_setr_epi32(table[static_cast<uint32_t>(low)], table[low >> 32], table[static_cast<uint32_t>(high)],
                          table[high >> 32]);
}

}  // namespace adpcmdec_vorn::sse41
