// SPDX-License-Identifier: MIT
// IMA ADPCM in the eight AVX2 lanes (decoder/avx2_lanes.h).
#include "decoder/vector_unit.h"

#if ADPCMDEC_HAVE_AVX2_PATHS

#include "decoder/avx2_lanes.h"
#include "imaadpcm/dvi_differences_x86.h"
#include "imaadpcm/dvi_layouts.h"

namespace adpcmdec_vorn {
namespace avx2 {

struct DviRegisters {
    __m256i index;  // as stored: unclamped
    __m256i sample;
};

// DviADPCM_DecodeNibble in eight lanes for the code at bit `shift`.
template <int shift>
ADPCMDEC_AVX2 __m256i dviStep(DviRegisters &v, __m256i words) {
    // The adjustment depends on the code's low three bits only.
    const __m256i indexTable = _mm256_setr_epi32(-1, -1, -1, -1, 2, 4, 6, 8);
    static_assert(DviADPCM_IndexTable[3] == -1 && DviADPCM_IndexTable[4] == 2 && DviADPCM_IndexTable[15] == 8);
    const __m256i code = shift == 28 ? _mm256_srli_epi32(words, 28)
                                     : _mm256_and_si256(codeBits<shift>(words), _mm256_set1_epi32(15));
    const __m256i i = _mm256_min_epi32(_mm256_max_epi32(v.index, _mm256_setzero_si256()), _mm256_set1_epi32(kDviMaxIndex));
    const __m256i entries = _mm256_or_si256(_mm256_slli_epi32(i, 4), code);
    const __m256i diff = _mm256_set_m128i(sse41::lookUpDifferences4(_mm256_extracti128_si256(entries, 1)),
                                          sse41::lookUpDifferences4(_mm256_castsi256_si128(entries)));
    v.sample = saturate16(_mm256_add_epi32(v.sample, diff));
    v.index = _mm256_add_epi32(i, _mm256_permutevar8x32_epi32(indexTable, code));
    return v.sample;
}

// What both layouts share: the lanes' registers and the eight codes of a
// word, low nibble of each byte first.
struct DviKernel : Avx2KernelBase {
    using State = DviRegisters;

    ADPCMDEC_AVX2 static DviRegisters load(const DviADPCM_ChannelState *ch) {
        const auto v = DviLaneValues<kLanes>::of(ch);
        return {loadLanes(v.index), loadLanes(v.sample)};
    }

    ADPCMDEC_AVX2 static void store(const DviRegisters &r, DviADPCM_ChannelState *ch) {
        DviLaneValues<kLanes> v;
        storeLanes(v.index, r.index);
        storeLanes(v.sample, r.sample);
        v.to(ch);
    }

    ADPCMDEC_AVX2 static void steps(DviRegisters &v, __m256i word, __m256i (&s)[8]) {
        s[0] = dviStep<0>(v, word);
        s[1] = dviStep<4>(v, word);
        s[2] = dviStep<8>(v, word);
        s[3] = dviStep<12>(v, word);
        s[4] = dviStep<16>(v, word);
        s[5] = dviStep<20>(v, word);
        s[6] = dviStep<24>(v, word);
        s[7] = dviStep<28>(v, word);
    }
};

template <>
struct Avx2Kernel<DviMonoLayout> : DviKernel {
    ADPCMDEC_AVX2 static void decode(DviRegisters &v, __m256i word, int16_t *const *out) {
        __m256i s[8];
        steps(v, word, s);
        storeMonoSteps(packSteps(s[0], s[1]), packSteps(s[2], s[3]), packSteps(s[4], s[5]), packSteps(s[6], s[7]), out);
    }
};

template <>
struct Avx2Kernel<DviStereoLayout> : DviKernel {
    ADPCMDEC_AVX2 static void decode(DviRegisters &v, __m256i word, int16_t *const *out) {
        __m256i s[8];
        steps(v, word, s);
        storeStereoSteps(packSteps(s[0], s[1]), packSteps(s[2], s[3]), out);
        // The upper two bytes of each channel's codes: samples 8-15 of the unit.
        storeStereoSteps(packSteps(s[4], s[5]), packSteps(s[6], s[7]), out, 8);
    }
};

}  // namespace avx2

template void avx2LaneGroups<DviMonoLayout>(ADPCM_DecState &, const uint8_t *, uint32_t, uint16_t, int16_t *);
template void avx2LaneGroups<DviStereoLayout>(ADPCM_DecState &, const uint8_t *, uint32_t, uint16_t, int16_t *);

}  // namespace adpcmdec_vorn

#endif
