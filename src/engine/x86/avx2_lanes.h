// SPDX-License-Identifier: MIT
// The AVX2 lane-group driver: eight 32-bit lanes, one channel of one block
// each (engine/lane_groups.h); a mono group is eight blocks, a stereo group
// four, left channels in the even lanes and right ones in the odd lanes.
// Each variant specialises Avx2Kernel for its layouts and instantiates
// avx2LaneGroups in its own AVX2 file.
//
// Only included by the AVX2 translation units; the functions with vector
// instructions carry the target attribute, so the rest of the library stays
// baseline x86-64.
//
// Why the helpers here and in sse41_lanes.h are written out for each width
// rather than once over the register type: every function that holds an
// intrinsic needs the unit's target attribute, which a template cannot take
// as a parameter, and a generic function without it may not pass or return
// __m256i by value (the calling convention would change; clang rejects it).
// Writing the steps once would take three-address code through references
// and the flatten attribute to inline it again.
#pragma once

// The SSE4.1 lanes bring the intrinsics, the lane groups and the dispatch
// point's declarations with them.
#include "engine/x86/sse41_lanes.h"

#define ADPCMDEC_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace adpcmdec_vorn::avx2 {

inline constexpr unsigned kLanes = 8;  // as the driver below has

ADPCMDEC_AVX2 __m256i loadLanes(const int32_t (&v)[kLanes]) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v));
}

ADPCMDEC_AVX2 void storeLanes(int32_t (&v)[kLanes], __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(v), x);
}

// The 4-bit code at bit `shift` of each lane's word, as a signed number
// (-8..7) and with its low three bits in the lowest bits (for vpermd).
template <int shift>
ADPCMDEC_AVX2 __m256i signedCode(__m256i words) {
    return _mm256_srai_epi32(_mm256_slli_epi32(words, 28 - shift), 28);
}
template <int shift>
ADPCMDEC_AVX2 __m256i codeBits(__m256i words) {
    return shift == 0 ? words : _mm256_srli_epi32(words, shift);
}

// Two steps' samples, each already packed into words 0-3 of each 128-bit
// half, side by side: the first step's in words 0-3 and the second's in 4-7.
ADPCMDEC_AVX2 __m256i joinPackedSteps(__m256i first, __m256i second) { return _mm256_unpacklo_epi64(first, second); }

// Eight steps of eight mono lanes, as four joinPackedSteps pairs, to eight
// consecutive samples at each lane's output.
ADPCMDEC_AVX2 void storeMonoSteps(__m256i p01, __m256i p23, __m256i p45, __m256i p67, int16_t *const *out) {
    // Per 128-bit half (lanes 0-3 low, 4-7 high): a 8x4 -> 4x8 transpose.
    const __m256i t0 = _mm256_unpacklo_epi16(p01, p23);
    const __m256i t1 = _mm256_unpackhi_epi16(p01, p23);
    const __m256i t2 = _mm256_unpacklo_epi16(p45, p67);
    const __m256i t3 = _mm256_unpackhi_epi16(p45, p67);
    const __m256i u0 = _mm256_unpacklo_epi16(t0, t1);
    const __m256i u1 = _mm256_unpackhi_epi16(t0, t1);
    const __m256i u2 = _mm256_unpacklo_epi16(t2, t3);
    const __m256i u3 = _mm256_unpackhi_epi16(t2, t3);
    const __m256i r0 = _mm256_unpacklo_epi64(u0, u2);
    const __m256i r1 = _mm256_unpackhi_epi64(u0, u2);
    const __m256i r2 = _mm256_unpacklo_epi64(u1, u3);
    const __m256i r3 = _mm256_unpackhi_epi64(u1, u3);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0]), _mm256_castsi256_si128(r0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[1]), _mm256_castsi256_si128(r1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2]), _mm256_castsi256_si128(r2));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3]), _mm256_castsi256_si128(r3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[4]), _mm256_extracti128_si256(r0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[5]), _mm256_extracti128_si256(r1, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[6]), _mm256_extracti128_si256(r2, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[7]), _mm256_extracti128_si256(r3, 1));
}

// Four steps of four stereo blocks (left, right lane pairs), as two
// joinPackedSteps pairs, to eight interleaved samples `at` samples past each
// block's output.
ADPCMDEC_AVX2 void storeStereoSteps(__m256i p01, __m256i p23, int16_t *const *out, unsigned at = 0) {
    // Each left-right pair is one 32-bit element after packing.
    const __m256i t0 = _mm256_unpacklo_epi32(p01, p23);
    const __m256i t1 = _mm256_unpackhi_epi32(p01, p23);
    const __m256i r0 = _mm256_unpacklo_epi32(t0, t1);
    const __m256i r1 = _mm256_unpackhi_epi32(t0, t1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0] + at), _mm256_castsi256_si128(r0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[1] + at), _mm256_castsi256_si128(r1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2] + at), _mm256_extracti128_si256(r0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3] + at), _mm256_extracti128_si256(r1, 1));
}

// A variant's lanes for one layout: the kernel of ADPCMDEC_LANE_DRIVER
// (engine/lane_groups.h).
template <class Layout>
struct Avx2Kernel;

// What every AVX2 kernel shares.
struct Avx2KernelBase {
    using Word = __m256i;

    // One code word per lane, `step` bytes after each lane's first. Eight scalar
    // loads and inserts: on current processors faster than vpgatherdd. x86 is
    // little-endian, as the stream is.
    ADPCMDEC_AVX2 static __m256i loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        int32_t w[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + at[lane] + step, sizeof w[lane]);
        return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }
};

// Eight lanes as two groups of four SSE4.1 lanes (engine/x86/sse41_lanes.h),
// for a variant whose steps gain nothing from 256-bit registers: its
// Avx2Kernel derives from this.
template <class Layout>
struct Avx2FromSse41Kernel {
    using K = sse41::Sse41Kernel<Layout>;
    using Channel = typename Layout::Lanes::Channel;
    static constexpr unsigned kHalf = sse41::kLanes;
    struct State {
        typename K::State low, high;
    };
    struct Word {
        __m128i low, high;
    };

    ADPCMDEC_AVX2 static State load(const Channel *ch) { return {K::load(ch), K::load(ch + kHalf)}; }
    ADPCMDEC_AVX2 static void store(const State &v, Channel *ch) {
        K::store(v.low, ch);
        K::store(v.high, ch + kHalf);
    }
    ADPCMDEC_AVX2 static Word loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return {K::loadWords(in, at, step), K::loadWords(in, at + kHalf, step)};
    }
    ADPCMDEC_AVX2 static void decode(State &v, const Word &w, int16_t *const *out) {
        K::decode(v.low, w.low, out);
        K::decode(v.high, w.high, out + kHalf / Layout::Lanes::channels);
    }
};

ADPCMDEC_LANE_DRIVER(Avx2Driver, Avx2Kernel, 8, __attribute__((target("avx2"))));

}  // namespace adpcmdec_vorn::avx2
