// SPDX-License-Identifier: MIT
// IMA ADPCM in four SSE4.1 lanes (engine/x86/sse41_lanes.h): the kernels of the
// SSE4.1 driver, which the AVX2 driver runs in pairs (engine/x86/avx2_lanes.h).
#pragma once

#include "engine/x86/sse41_lanes.h"
#include "imaadpcm/dvi_differences_x86.h"
#include "imaadpcm/dvi_layouts.h"

namespace adpcmdec_vorn::sse41 {

struct DviRegisters {
    __m128i index;  // as stored: unclamped
    __m128i sample;
};

// DviADPCM_DecodeNibble in four lanes for the code at bit `shift`.
template <int shift>
ADPCMDEC_SSE41 __m128i dviStep(DviRegisters &v, __m128i words) {
    // The index adjustment plus one, by code: a byte lookup (pshufb) whose
    // other three bytes pick entry 0, which is 0, so each lane reads its
    // value zero-extended. The minus one is off the serial path.
    const __m128i adjustmentPlusOne = _mm_setr_epi8(0, 0, 0, 0, 3, 5, 7, 9, 0, 0, 0, 0, 3, 5, 7, 9);
    static_assert(DviADPCM_IndexTable[0] == -1 && DviADPCM_IndexTable[4] == 2 && DviADPCM_IndexTable[15] == 8);
    const __m128i code = unsignedCode<shift>(words);
    const __m128i adjustment = _mm_sub_epi32(_mm_shuffle_epi8(adjustmentPlusOne, code), _mm_set1_epi32(1));
    const __m128i i = clamp32(v.index, 0, kDviMaxIndex);
    const __m128i diff = lookUpDifferences4(_mm_or_si128(_mm_slli_epi32(i, 4), code));
    v.sample = clamp32(_mm_add_epi32(v.sample, diff), INT16_MIN, INT16_MAX);
    v.index = _mm_add_epi32(i, adjustment);
    return v.sample;
}

// What both layouts share: the lanes' registers and the eight codes of a
// word, low nibble of each byte first, packed by pairs of steps.
struct DviKernel : Sse41KernelBase {
    using State = DviRegisters;

    ADPCMDEC_SSE41 static DviRegisters load(const DviADPCM_ChannelState *ch) {
        const auto v = DviLaneValues<kLanes>::of(ch);
        return {loadLanes(v.index), loadLanes(v.sample)};
    }

    ADPCMDEC_SSE41 static void store(const DviRegisters &r, DviADPCM_ChannelState *ch) {
        DviLaneValues<kLanes> v;
        storeLanes(v.index, r.index);
        storeLanes(v.sample, r.sample);
        v.to(ch);
    }

    // The steps in order (a braced list is evaluated left to right).
    ADPCMDEC_SSE41 static void pairsOfSteps(DviRegisters &v, __m128i word, __m128i (&p)[4]) {
        const __m128i s[8] = {dviStep<0>(v, word),  dviStep<4>(v, word),  dviStep<8>(v, word),  dviStep<12>(v, word),
                              dviStep<16>(v, word), dviStep<20>(v, word), dviStep<24>(v, word), dviStep<28>(v, word)};
        for (unsigned k = 0; k < 4; ++k) p[k] = _mm_packs_epi32(s[2 * k], s[2 * k + 1]);
    }
};

template <>
struct Sse41Kernel<DviMonoLayout> : DviKernel {
    ADPCMDEC_SSE41 static void decode(DviRegisters &v, __m128i word, int16_t *const *out) {
        __m128i p[4];
        pairsOfSteps(v, word, p);
        storeMonoSteps(p[0], p[1], p[2], p[3], out);
    }
};

template <>
struct Sse41Kernel<DviStereoLayout> : DviKernel {
    ADPCMDEC_SSE41 static void decode(DviRegisters &v, __m128i word, int16_t *const *out) {
        __m128i p[4];
        pairsOfSteps(v, word, p);
        storeStereoSteps(p[0], p[1], out);
        // The upper two bytes of each channel's codes: samples 8-15 of the unit.
        storeStereoSteps(p[2], p[3], out, 8);
    }
};

}  // namespace adpcmdec_vorn::sse41
