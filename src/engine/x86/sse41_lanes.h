// SPDX-License-Identifier: MIT
// The SSE4.1 lanes: four 32-bit lanes, one channel of one block each
// (engine/lane_groups.h); a mono group is four blocks, a stereo group two,
// left channels in the even lanes and right ones in the odd lanes. They
// serve x86-64 processors without AVX2, the blocks of a call too few for
// eight lanes on AVX2 processors, and WebAssembly built with SIMD, where
// emscripten turns the SSE4.1 intrinsics into WebAssembly SIMD
// instructions. The driver and the register operations are x86_lanes.h in
// namespace sse41; Width is what 128-bit registers do their own way.
#pragma once

#include "engine/x86/sse41_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::sse41 {

// Byte `byte` of each entry of a table of 16-bit values.
constexpr std::array<uint8_t, 16> bytePlane(const std::array<int16_t, 16> &table, unsigned byte) {
    std::array<uint8_t, 16> plane{};
    for (unsigned k = 0; k < 16; ++k) plane[k] = static_cast<uint8_t>(static_cast<uint16_t>(table[k]) >> (8 * byte));
    return plane;
}

struct Width {
    // The 16 bytes of `t`, for lookUpBytes (pshufb).
    ADPCMDEC_LANE_FN static __m128i byteTable(const std::array<uint8_t, 16> &t) {
        const auto b = [&t](unsigned k) { return static_cast<char>(t[k]); };
        return _mm_setr_epi8(b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7), b(8), b(9), b(10), b(11), b(12), b(13),
                             b(14), b(15));
    }

    // table[code] for each lane's 4-bit code (`code` 0..15; `words` and
    // `signedCode` are the same code in other forms, unused here), for a
    // table of entries below 65536: their low and high bytes looked up with
    // pshufb into the lane's bytes 0 and 1, the index bytes with bit 7 set
    // clearing the others.
    template <const std::array<int16_t, 16> &table, int>
    ADPCMDEC_LANE_FN static __m128i lookUpByCode(__m128i, __m128i code, __m128i) {
        static constexpr std::array<uint8_t, 16> kLow = bytePlane(table, 0), kHigh = bytePlane(table, 1);
        const __m128i low =
            _mm_shuffle_epi8(byteTable(kLow), _mm_or_si128(code, _mm_set1_epi32(static_cast<int32_t>(0x80808000u))));
        const __m128i high = _mm_shuffle_epi8(
            byteTable(kHigh), _mm_or_si128(_mm_slli_epi32(code, 8), _mm_set1_epi32(static_cast<int32_t>(0x80800080u))));
        return _mm_or_si128(low, high);
    }

    // The code 0..15 as -8..7, from the code itself: with the lookups of
    // lookUpByCode, the serial path of a step then fits the sixteen
    // registers (shifting it out of the word spills one).
    template <int>
    ADPCMDEC_LANE_FN static __m128i signedCode(__m128i, __m128i code) {
        return _mm_sub_epi32(_mm_xor_si128(code, _mm_set1_epi32(8)), _mm_set1_epi32(8));
    }

    // In the odd lanes, the word moved up four bits.
    ADPCMDEC_LANE_FN static __m128i oddLanesUp4(__m128i w) { return _mm_blend_epi16(w, _mm_slli_epi32(w, 4), 0xCC); }

    ADPCMDEC_LANE_FN static __m128i fromInts(const int32_t (&w)[4]) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(w));
    }

    // The register's 128-bit part p: the register itself.
    template <unsigned p>
    ADPCMDEC_LANE_FN static __m128i part(__m128i r) {
        static_assert(p == 0);
        return r;
    }
};

}  // namespace adpcmdec_vorn::sse41
#endif

// The driver and register operations of this width,
#include "engine/x86/x86_lanes.h"
// and the end of the target's names.
#include "engine/x86/target_end.h"
