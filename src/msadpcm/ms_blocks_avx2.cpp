// SPDX-License-Identifier: MIT
// Microsoft ADPCM in the eight AVX2 lanes (engine/x86/avx2_lanes.h). Unlike
// IMA's step, which waits on table lookups, this one is bound by throughput:
// two groups of the four SSE4.1 lanes side by side (as IMA runs them) took
// 1.45 to 1.54 times as long as one group of 256-bit lanes.
#include "engine/back_ends.h"

#if ADPCMDEC_HAVE_AVX2_PATHS

#include "engine/x86/avx2_lanes.h"
#include "msadpcm/ms_layouts.h"

namespace adpcmdec_vorn {
namespace avx2 {

// The channel state of eight lanes: sample1 in the low and sample2 in the
// high 16 bits of one lane (so that vpmaddwd forms the prediction sum, with
// the same 32-bit wrap as the scalar step), the coefficients likewise, and
// delta. `last` holds sample1 once more, saturated and packed into words 0-3
// of each 128-bit half: the form in which a step's new sample comes out.
struct MsRegisters {
    __m256i samples, coefs, delta, last;
};

// MSADPCM_DecodeNibble in eight lanes for the code at bit `shift`; returns
// the new samples packed as in `last`.
template <int shift>
ADPCMDEC_AVX2 __m256i msStep(MsRegisters &v, __m256i words) {
    const __m256i adaptLow = _mm256_setr_epi32(230, 230, 230, 230, 307, 409, 512, 614);
    const __m256i adaptHigh = _mm256_setr_epi32(768, 614, 512, 409, 307, 230, 230, 230);
    static_assert(MSADPCM_AdaptTable[0] == 230 && MSADPCM_AdaptTable[7] == 614 && MSADPCM_AdaptTable[8] == 768 &&
                  MSADPCM_AdaptTable[15] == 230);
    const __m256i code = signedCode<shift>(words);
    const __m256i low3 = codeBits<shift>(words);
    const __m256i prediction = _mm256_srai_epi32(_mm256_madd_epi16(v.samples, v.coefs), 8);
    // vpackssdw saturates to int16; interleaving with the previous sample
    // gives the next (sample1, sample2) lanes. One instruction shorter on the
    // serial path than a 32-bit clamp and a blend.
    const __m256i sample = _mm256_packs_epi32(_mm256_add_epi32(prediction, _mm256_mullo_epi32(code, v.delta)), v.last);
    v.samples = _mm256_unpacklo_epi16(sample, v.last);
    v.last = sample;
    // Codes 8..15 are the negative ones: the sign picks the upper table half.
    const __m256i adapt = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(adaptLow, low3),
                                             _mm256_permutevar8x32_epi32(adaptHigh, low3), code);
    const __m256i next =
        _mm256_max_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(v.delta, adapt), 8), _mm256_set1_epi32(16));
    v.delta = _mm256_and_si256(next, _mm256_set1_epi32(0xFFFF));
    return sample;
}

// What both layouts share: the lanes' registers.
struct MsKernel : Avx2KernelBase {
    using State = MsRegisters;

    ADPCMDEC_AVX2 static MsRegisters load(const MSADPCM_ChannelState *ch) {
        const auto v = MsLaneValues<kLanes>::of(ch);
        const __m256i pairs = loadLanes(v.samples);
        const __m256i sample1 = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
        return {pairs, loadLanes(v.coefs), loadLanes(v.delta), _mm256_packs_epi32(sample1, sample1)};
    }

    ADPCMDEC_AVX2 static void store(const MsRegisters &r, MSADPCM_ChannelState *ch) {
        MsLaneValues<kLanes> v;
        storeLanes(v.samples, r.samples);
        storeLanes(v.delta, r.delta);
        v.to(ch);
    }
};

template <>
struct Avx2Kernel<MsMonoLayout> : MsKernel {
    ADPCMDEC_AVX2 static void decode(MsRegisters &v, __m256i word, int16_t *const *out) {
        // High nibble of each byte first.
        const __m256i s[8] = {msStep<4>(v, word),  msStep<0>(v, word),  msStep<12>(v, word), msStep<8>(v, word),
                              msStep<20>(v, word), msStep<16>(v, word), msStep<28>(v, word), msStep<24>(v, word)};
        storeMonoSteps(joinPackedSteps(s[0], s[1]), joinPackedSteps(s[2], s[3]), joinPackedSteps(s[4], s[5]),
                       joinPackedSteps(s[6], s[7]), out);
    }
};

template <>
struct Avx2Kernel<MsStereoLayout> : MsKernel {
    ADPCMDEC_AVX2 static void decode(MsRegisters &v, __m256i loaded, int16_t *const *out) {
        // The right code (bits 0-3) moves up to where the left one sits (4-7).
        const __m256i word = _mm256_sllv_epi32(loaded, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
        const __m256i s[4] = {msStep<4>(v, word), msStep<12>(v, word), msStep<20>(v, word), msStep<28>(v, word)};
        storeStereoSteps(joinPackedSteps(s[0], s[1]), joinPackedSteps(s[2], s[3]), out);
    }
};

}  // namespace avx2

template <>
struct LaneDriverOf<BackEnd::avx2, MsMonoLayout> : avx2::Avx2Driver<MsMonoLayout> {};
template void laneGroups<BackEnd::avx2, MsMonoLayout>(const BlockRun &);
template <>
struct LaneDriverOf<BackEnd::avx2, MsStereoLayout> : avx2::Avx2Driver<MsStereoLayout> {};
template void laneGroups<BackEnd::avx2, MsStereoLayout>(const BlockRun &);

}  // namespace adpcmdec_vorn

#endif
