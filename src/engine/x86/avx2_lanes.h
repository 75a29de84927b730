// SPDX-License-Identifier: MIT
// The AVX2 lanes: eight 32-bit lanes, one channel of one block each
// (engine/lane_groups.h); a mono group is eight blocks, a stereo group four,
// left channels in the even lanes and right ones in the odd lanes. The
// driver and the register operations are x86_lanes.h in namespace avx2;
// Width is what 256-bit registers do their own way. The rest of the library
// stays baseline x86-64: only functions in this namespace carry the AVX2
// target attribute.
#pragma once

#include "engine/x86/avx2_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx2 {

struct Width {
    // From the stack to the register by inserts, not by one load that the
    // eight stores before it could not forward to.
    ADPCMDEC_LANE_FN static __m256i fromInts(const int32_t (&w)[8]) {
        return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }

    // table[code] for the 4-bit code at bit `shift` of each lane's word,
    // which `signedCode` holds as -8..7 (`code`, 0..15, is unused here): the
    // code's low three bits pick an entry of each table half (vpermd), its
    // sign the half.
    template <const std::array<int16_t, 16> &table, int shift>
    ADPCMDEC_LANE_FN static __m256i lookUpByCode(__m256i words, __m256i, __m256i signedCode) {
        const __m256i low3 = shift == 0 ? words : _mm256_srli_epi32(words, shift);
        const __m256i lowHalf =
            _mm256_setr_epi32(table[0], table[1], table[2], table[3], table[4], table[5], table[6], table[7]);
        const __m256i highHalf =
            _mm256_setr_epi32(table[8], table[9], table[10], table[11], table[12], table[13], table[14], table[15]);
        return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lowHalf, low3),
                                  _mm256_permutevar8x32_epi32(highHalf, low3), signedCode);
    }

    // The 4-bit code at bit `shift` of each lane's word as -8..7, shifted out
    // of the word (`code`, 0..15, is unused here).
    template <int shift>
    ADPCMDEC_LANE_FN static __m256i signedCode(__m256i words, __m256i) {
        return _mm256_srai_epi32(_mm256_slli_epi32(words, 28 - shift), 28);
    }

    // In the odd lanes, the word moved up four bits.
    ADPCMDEC_LANE_FN static __m256i oddLanesUp4(__m256i w) {
        return _mm256_sllv_epi32(w, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
    }

    // r's 128-bit part p of two (part 0 costs no instruction).
    template <unsigned p>
    ADPCMDEC_LANE_FN static __m128i part(__m256i r) {
        return _mm256_extracti128_si256(r, p);
    }
};

}  // namespace adpcmdec_vorn::avx2
#endif

// The driver and register operations of this width,
#include "engine/x86/x86_lanes.h"
// and the end of the target's names.
#include "engine/x86/target_end.h"
