// SPDX-License-Identifier: MIT
// Microsoft ADPCM in the four SSE4.1 lanes (engine/x86/sse41_lanes.h).
#include "engine/back_ends.h"

#if ADPCMDEC_HAVE_SSE41_PATHS

#include "engine/x86/sse41_lanes.h"
#include "msadpcm/ms_layouts.h"

namespace adpcmdec_vorn {
namespace sse41 {

// The lanes' channel state as MsLaneValues holds it, and `last`: sample1
// once more, saturated and packed into words 0-3, the form in which a step's
// new sample comes out.
struct MsRegisters {
    __m128i samples, coefs, delta, last;
};

// The low and the high byte of MSADPCM_AdaptTable[code], each looked up
// with pshufb into its byte of the lane; the index bytes with bit 7 set
// clear the others.
ADPCMDEC_SSE41 __m128i adaptation(__m128i code) {
    static_assert(MSADPCM_AdaptTable[0] == 230 && MSADPCM_AdaptTable[4] == 307 && MSADPCM_AdaptTable[8] == 768 &&
                  MSADPCM_AdaptTable[15] == 230);
    const __m128i lowBytes = _mm_setr_epi8(-26, -26, -26, -26, 51, -103, 0, 102, 0, 102, 0, -103, 51, -26, -26, -26);
    const __m128i highBytes = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 2, 2, 3, 2, 2, 1, 1, 0, 0, 0);
    const __m128i low =
        _mm_shuffle_epi8(lowBytes, _mm_or_si128(code, _mm_set1_epi32(static_cast<int32_t>(0x80808000u))));
    const __m128i high = _mm_shuffle_epi8(
        highBytes, _mm_or_si128(_mm_slli_epi32(code, 8), _mm_set1_epi32(static_cast<int32_t>(0x80800080u))));
    return _mm_or_si128(low, high);
}

// MSADPCM_DecodeNibble in four lanes for the code at bit `shift`; returns
// the new samples packed as in `last`.
template <int shift>
ADPCMDEC_SSE41 __m128i msStep(MsRegisters &v, __m128i words) {
    const __m128i code = unsignedCode<shift>(words);
    const __m128i signedCode = _mm_sub_epi32(_mm_xor_si128(code, _mm_set1_epi32(8)), _mm_set1_epi32(8));
    // pmaddwd forms sample1 * coef1 + sample2 * coef2 with the scalar step's
    // 32-bit wrap; the shift rounds toward minus infinity as there.
    const __m128i prediction = _mm_srai_epi32(_mm_madd_epi16(v.samples, v.coefs), 8);
    // packssdw saturates to int16; interleaving with the previous sample
    // gives the next (sample1, sample2) lanes.
    const __m128i sample = _mm_packs_epi32(_mm_add_epi32(prediction, _mm_mullo_epi32(signedCode, v.delta)), v.last);
    v.samples = _mm_unpacklo_epi16(sample, v.last);
    v.last = sample;
    // The floor of 16 comes before the cut to 16 bits.
    const __m128i next =
        _mm_max_epi32(_mm_srli_epi32(_mm_mullo_epi32(v.delta, adaptation(code)), 8), _mm_set1_epi32(16));
    v.delta = _mm_and_si128(next, _mm_set1_epi32(0xFFFF));
    return sample;
}

struct MsKernel : Sse41KernelBase {
    using State = MsRegisters;

    ADPCMDEC_SSE41 static MsRegisters load(const MSADPCM_ChannelState *ch) {
        const auto v = MsLaneValues<kLanes>::of(ch);
        const __m128i pairs = loadLanes(v.samples);
        const __m128i sample1 = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
        return {pairs, loadLanes(v.coefs), loadLanes(v.delta), _mm_packs_epi32(sample1, sample1)};
    }

    ADPCMDEC_SSE41 static void store(const MsRegisters &r, MSADPCM_ChannelState *ch) {
        MsLaneValues<kLanes> v;
        storeLanes(v.samples, r.samples);
        storeLanes(v.delta, r.delta);
        v.to(ch);
    }

    // Two steps' packed samples side by side, as storeMonoSteps and
    // storeStereoSteps take them.
    ADPCMDEC_SSE41 static __m128i join(__m128i first, __m128i second) { return _mm_unpacklo_epi64(first, second); }
};

template <>
struct Sse41Kernel<MsMonoLayout> : MsKernel {
    ADPCMDEC_SSE41 static void decode(MsRegisters &v, __m128i word, int16_t *const *out) {
        // High nibble of each byte first; the steps in order (a braced list
        // is evaluated left to right).
        const __m128i s[8] = {msStep<4>(v, word),  msStep<0>(v, word),  msStep<12>(v, word), msStep<8>(v, word),
                              msStep<20>(v, word), msStep<16>(v, word), msStep<28>(v, word), msStep<24>(v, word)};
        storeMonoSteps(join(s[0], s[1]), join(s[2], s[3]), join(s[4], s[5]), join(s[6], s[7]), out);
    }
};

template <>
struct Sse41Kernel<MsStereoLayout> : MsKernel {
    ADPCMDEC_SSE41 static void decode(MsRegisters &v, __m128i loaded, int16_t *const *out) {
        // Both lanes of a block read the same bytes; in the right lanes the
        // right code (bits 0-3 of each byte) moves up to where the left one
        // sits (bits 4-7).
        const __m128i word = _mm_blend_epi16(loaded, _mm_slli_epi32(loaded, 4), 0xCC);
        const __m128i s[4] = {msStep<4>(v, word), msStep<12>(v, word), msStep<20>(v, word), msStep<28>(v, word)};
        storeStereoSteps(join(s[0], s[1]), join(s[2], s[3]), out);
    }
};

}  // namespace sse41

template <>
struct LaneDriverOf<BackEnd::sse41, MsMonoLayout> : sse41::Sse41Driver<MsMonoLayout> {};
template void laneGroups<BackEnd::sse41, MsMonoLayout>(const BlockRun &);
template <>
struct LaneDriverOf<BackEnd::sse41, MsStereoLayout> : sse41::Sse41Driver<MsStereoLayout> {};
template void laneGroups<BackEnd::sse41, MsStereoLayout>(const BlockRun &);

}  // namespace adpcmdec_vorn

#endif
