// SPDX-License-Identifier: MIT
// The SSE4.1 lane-group driver: four 32-bit lanes, one channel of one block
// each (engine/lane_groups.h); a mono group is four blocks, a stereo group
// two, left channels in the even lanes and right ones in the odd lanes. It
// serves x86-64 processors without AVX2, and on AVX2 processors the blocks
// of a call too few to fill eight lanes. Each variant specialises
// Sse41Kernel for its layouts and instantiates sse41LaneGroups in its own
// SSE4.1 file.
//
// Only included by the SSE4.1 translation units; the functions with vector
// instructions carry the target attribute (SSE4.1 implies SSSE3's pshufb),
// so the rest of the library stays baseline x86-64.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/dec_state.h"
#include "engine/lane_groups.h"

#if ADPCMDEC_WASM_SIMD_BUILD
// WebAssembly: the whole module is built for SIMD; there is no x86 target.
#define ADPCMDEC_SSE41_TARGET
#else
#define ADPCMDEC_SSE41_TARGET __attribute__((target("sse4.1")))
#endif
#define ADPCMDEC_SSE41 ADPCMDEC_SSE41_TARGET __attribute__((always_inline)) inline

// A lane-group driver from a back-end's kernel template `Kernel<Layout>`,
// whose members are:
//   Word                  one code word a lane in a register
//   State                 the lanes' channel state in registers
//   load(ch), store(v, ch)  from and to the lanes' channel records
//   loadWords(in, offsets, step)  each lane's word `step` bytes after its first
//   decode(v, word, out)  one word a lane to its samples at the blocks' `out`
//                         pointers, as the layout orders them
// `TARGET` is the attribute that lets the loop use the back-end's
// instructions: a macro, since an attribute cannot be a template argument.
#define ADPCMDEC_LANE_DRIVER(Name, Kernel, lanes, TARGET)                                      \
    template <class Layout_>                                                                   \
    struct Name {                                                                              \
        using Layout = Layout_;                                                                \
        using Lanes = typename Layout::Lanes;                                                  \
        using K = Kernel<Layout>;                                                              \
        static constexpr unsigned kLanes = lanes;                                              \
        TARGET static void run(typename Lanes::Channel (&ch)[kLanes], const uint8_t *in,       \
                               const ::adpcmdec_vorn::LaneOffsets<kLanes> &lo, uint32_t words, \
                               int16_t *(&out)[kLanes / Lanes::channels]) {                    \
            typename K::State v = K::load(ch);                                                 \
            for (uint32_t w = 0; w < words; ++w) {                                             \
                K::decode(v, K::loadWords(in, lo.at, Lanes::wordBytes *w), out);               \
                for (auto &p : out) p += ::adpcmdec_vorn::kWordSamples<Layout>;                \
            }                                                                                  \
            K::store(v, ch);                                                                   \
        }                                                                                      \
    }

namespace adpcmdec_vorn::sse41 {

inline constexpr unsigned kLanes = 4;  // as the driver below has

ADPCMDEC_SSE41 __m128i loadLanes(const int32_t (&v)[kLanes]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
}

ADPCMDEC_SSE41 void storeLanes(int32_t (&v)[kLanes], __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i *>(v), x); }

// The 4-bit code at bit `shift` of each lane's word, 0..15.
template <int shift>
ADPCMDEC_SSE41 __m128i unsignedCode(__m128i words) {
    if constexpr (shift == 28) return _mm_srli_epi32(words, 28);
    return _mm_and_si128(_mm_srli_epi32(words, shift), _mm_set1_epi32(15));
}

ADPCMDEC_SSE41 __m128i clamp32(__m128i v, int32_t low, int32_t high) {
    return _mm_min_epi32(_mm_max_epi32(v, _mm_set1_epi32(low)), _mm_set1_epi32(high));
}

// Eight steps of four mono lanes, each pair of steps packed to int16 (the
// first step's lanes in words 0-3, the second's in 4-7), to eight
// consecutive samples at each lane's output: an 8 x 4 -> 4 x 8 transpose.
ADPCMDEC_SSE41 void storeMonoSteps(__m128i p01, __m128i p23, __m128i p45, __m128i p67, int16_t *const *out) {
    const __m128i lanes01of0123 = _mm_unpacklo_epi16(_mm_unpacklo_epi16(p01, p23), _mm_unpackhi_epi16(p01, p23));
    const __m128i lanes23of0123 = _mm_unpackhi_epi16(_mm_unpacklo_epi16(p01, p23), _mm_unpackhi_epi16(p01, p23));
    const __m128i lanes01of4567 = _mm_unpacklo_epi16(_mm_unpacklo_epi16(p45, p67), _mm_unpackhi_epi16(p45, p67));
    const __m128i lanes23of4567 = _mm_unpackhi_epi16(_mm_unpacklo_epi16(p45, p67), _mm_unpackhi_epi16(p45, p67));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0]), _mm_unpacklo_epi64(lanes01of0123, lanes01of4567));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[1]), _mm_unpackhi_epi64(lanes01of0123, lanes01of4567));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2]), _mm_unpacklo_epi64(lanes23of0123, lanes23of4567));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3]), _mm_unpackhi_epi64(lanes23of0123, lanes23of4567));
}

// Four steps of two stereo blocks (left, right lane pairs), packed as for
// storeMonoSteps, to eight interleaved samples `at` samples past each
// block's output. After packing each left-right pair is one 32-bit element.
ADPCMDEC_SSE41 void storeStereoSteps(__m128i p01, __m128i p23, int16_t *const *out, unsigned at = 0) {
    constexpr int kBlockMajor = _MM_SHUFFLE(3, 1, 2, 0);
    const __m128i steps01 = _mm_shuffle_epi32(p01, kBlockMajor);  // block 0 steps 0, 1; block 1 steps 0, 1
    const __m128i steps23 = _mm_shuffle_epi32(p23, kBlockMajor);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0] + at), _mm_unpacklo_epi64(steps01, steps23));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[1] + at), _mm_unpackhi_epi64(steps01, steps23));
}

template <class Layout>
struct Sse41Kernel;

// What every SSE4.1 kernel shares.
struct Sse41KernelBase {
    using Word = __m128i;

    // One code word per lane, `step` bytes after each lane's first (x86 is
    // little-endian, as the stream is).
    ADPCMDEC_SSE41 static __m128i loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        int32_t w[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + at[lane] + step, sizeof w[lane]);
        return loadLanes(w);
    }
};

ADPCMDEC_LANE_DRIVER(Sse41Driver, Sse41Kernel, 4, ADPCMDEC_SSE41_TARGET);

}  // namespace adpcmdec_vorn::sse41
