// SPDX-License-Identifier: MIT
// The AVX-512 lanes for 32-bit steps: sixteen 32-bit lanes, one channel of
// one block each (engine/lane_groups.h); a mono group is sixteen blocks, a
// stereo group eight, left channels in the even lanes and right ones in the
// odd lanes. The driver and the register operations are x86_lanes.h in
// namespace avx512; Width is what 512-bit registers do their own way. Only
// functions in this namespace (and the IMA ADPCM kernel's, which has lanes
// of its own) carry the AVX-512 target attribute.
#pragma once

#include "engine/x86/avx512_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx512 {

struct Width {
    // Four code words a lane from `step` bytes after each lane's first, w[k]
    // holding word k of every lane: sixteen bytes a lane, loaded whole (lanes
    // r, r + 4, r + 8 and r + 12 into the parts of one register) and
    // transposed by four lanes. One word a lane at a time takes sixteen
    // loads and sixteen inserts, which hold up the step's packs and unpacks
    // (the step then took 24 cycles, against 14).
    ADPCMDEC_LANE_FN static void loadFourWords(const uint8_t *in, const uint32_t *at, uint32_t step, __m512i (&w)[4]) {
        const auto row = [&](unsigned lane) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at[lane] + step));
        };
        __m512i rows[4];
        for (unsigned r = 0; r < 4; ++r) {
            const __m512i low = _mm512_inserti32x4(_mm512_castsi128_si512(row(r)), row(r + 4), 1);
            rows[r] = _mm512_inserti32x4(_mm512_inserti32x4(low, row(r + 8), 2), row(r + 12), 3);
        }
        const __m512i t0 = _mm512_unpacklo_epi32(rows[0], rows[1]), t1 = _mm512_unpackhi_epi32(rows[0], rows[1]);
        const __m512i t2 = _mm512_unpacklo_epi32(rows[2], rows[3]), t3 = _mm512_unpackhi_epi32(rows[2], rows[3]);
        w[0] = _mm512_unpacklo_epi64(t0, t2);
        w[1] = _mm512_unpackhi_epi64(t0, t2);
        w[2] = _mm512_unpacklo_epi64(t1, t3);
        w[3] = _mm512_unpackhi_epi64(t1, t3);
    }

    // From the stack to the register by inserts, not by one load that the
    // sixteen stores before it could not forward to.
    ADPCMDEC_LANE_FN static __m512i fromInts(const int32_t (&w)[16]) {
        return _mm512_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13],
                                 w[14], w[15]);
    }

    // table[code] for the 4-bit code at bit `shift` of each lane's word: the
    // whole table fits one register, and vpermd reads only the low four bits
    // of each index (`code` and `signedCode` are unused here).
    template <const std::array<int16_t, 16> &table, int shift>
    ADPCMDEC_LANE_FN static __m512i lookUpByCode(__m512i words, __m512i, __m512i) {
        const __m512i index = shift == 0 ? words : _mm512_srli_epi32(words, shift);
        const __m512i entries =
            _mm512_setr_epi32(table[0], table[1], table[2], table[3], table[4], table[5], table[6], table[7], table[8],
                              table[9], table[10], table[11], table[12], table[13], table[14], table[15]);
        return _mm512_permutexvar_epi32(index, entries);
    }

    // The 4-bit code at bit `shift` of each lane's word as -8..7, shifted out
    // of the word (`code`, 0..15, is unused here).
    template <int shift>
    ADPCMDEC_LANE_FN static __m512i signedCode(__m512i words, __m512i) {
        return _mm512_srai_epi32(_mm512_slli_epi32(words, 28 - shift), 28);
    }

    // In the odd lanes, the word moved up four bits.
    ADPCMDEC_LANE_FN static __m512i oddLanesUp4(__m512i w) { return _mm512_mask_slli_epi32(w, 0xAAAA, w, 4); }

    // r's 128-bit part p of four (part 0 costs no instruction).
    template <unsigned p>
    ADPCMDEC_LANE_FN static __m128i part(__m512i r) {
        return _mm512_extracti32x4_epi32(r, p);
    }
};

}  // namespace adpcmdec_vorn::avx512
#endif

// The driver and register operations of this width,
#include "engine/x86/x86_lanes.h"
// and the end of the target's names.
#include "engine/x86/target_end.h"
