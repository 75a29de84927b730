// SPDX-License-Identifier: MIT
// Shared pieces of the AVX2 block decoders. Every block header resets the
// channel state, so separate blocks, and the two channels of a stereo block,
// decode independently: each of the eight 32-bit lanes of a register carries
// one channel of one block. A mono group is eight blocks; a stereo group is
// four, its left channels in the even lanes and right ones in the odd lanes.
// A group with fewer blocks repeats its last block in the spare lanes, which
// then store the same samples to the same places.
//
// Only included by the AVX2 translation units; the functions with vector
// instructions carry the target attribute, so the rest of the library stays
// baseline x86-64.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "decoder/dec_state.h"
#include "decoder/fast_walker.h"

#define ADPCMDEC_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace adpcmdec_vorn::avx2 {

inline constexpr unsigned kLanes = 8;

// The block of the call that each lane of a group decodes.
struct LaneBlocks {
    uint32_t block[kLanes];
};

inline LaneBlocks laneBlocks(uint32_t first, uint32_t count, unsigned channels) {
    LaneBlocks lb{};
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        const uint32_t k = lane / channels;
        lb.block[lane] = first + (k < count ? k : count - 1);
    }
    return lb;
}

// Decodes the headers of the lanes' blocks, writing their samples, and
// gives each lane its channel's starting state from the format's channel
// records (`ms` or `dvi`).
template <class Layout, class Channel>
void startLanes(ADPCM_DecState &st, Channel (ADPCM_DecState::*records)[2], unsigned channels, const uint8_t *in,
                const LaneBlocks &lb, uint16_t blockAlign, int16_t *out, Channel (&lanes)[kLanes]) {
    for (unsigned lane = 0; lane < kLanes; lane += channels) {
        const uint32_t b = lb.block[lane];
        if (lane == 0 || b != lb.block[lane - 1]) {
            Layout::header(st, in + b * blockAlign, st.stage);
            int16_t *o = out + b * blockSamples<Layout>(blockAlign);
            for (unsigned k = Layout::headerSamples; k > 0; --k) *o++ = st.stage[k - 1];
        }
        for (unsigned c = 0; c < channels; ++c) lanes[lane + c] = (st.*records)[c];
    }
}

// Continues each of `count` blocks from `first` with the portable code from
// its lanes' states after the `doneBytes` of data that the lanes decoded,
// block by block, so that the last block leaves the channel records.
template <class Layout, class Channel>
void finishLanes(ADPCM_DecState &st, Channel (ADPCM_DecState::*records)[2], unsigned channels, const uint8_t *in,
                 uint32_t first, uint32_t count, uint16_t blockAlign, uint32_t doneBytes, int16_t *out,
                 const Channel (&lanes)[kLanes]) {
    const uint32_t units = (blockAlign - Layout::headerSize - doneBytes) / Layout::unitSize;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = first + k;
        for (unsigned c = 0; c < channels; ++c) (st.*records)[c] = lanes[k * channels + c];
        Layout::units(st, in + b * blockAlign + Layout::headerSize + doneBytes, units,
                      out + b * blockSamples<Layout>(blockAlign) + Layout::headerSamples +
                          doneBytes / Layout::unitSize * Layout::unitSamples);
    }
}

// Byte offsets from the call's input of each lane's first 32-bit code word.
struct LaneOffsets {
    uint32_t at[kLanes];
};

inline LaneOffsets laneOffsets(const LaneBlocks &lb, uint32_t blockAlign, const uint32_t (&laneStart)[kLanes]) {
    LaneOffsets lo{};
    for (unsigned lane = 0; lane < kLanes; ++lane) lo.at[lane] = lb.block[lane] * blockAlign + laneStart[lane];
    return lo;
}

// One code word per lane, `step` bytes after each lane's first. Eight scalar
// loads and inserts: on current processors faster than vpgatherdd. x86 is
// little-endian, as the stream is.
ADPCMDEC_AVX2 __m256i loadWords(const uint8_t *in, const LaneOffsets &lo, uint32_t step) {
    int32_t w[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + lo.at[lane] + step, sizeof w[lane]);
    return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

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

ADPCMDEC_AVX2 __m256i saturate16(__m256i v) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
}

// Two steps' samples as int16, the first step's four lanes of each 128-bit
// half in words 0-3 of that half and the second step's in words 4-7: from
// int32 lanes, or from steps already packed into words 0-3.
ADPCMDEC_AVX2 __m256i packSteps(__m256i first, __m256i second) { return _mm256_packs_epi32(first, second); }
ADPCMDEC_AVX2 __m256i joinPackedSteps(__m256i first, __m256i second) { return _mm256_unpacklo_epi64(first, second); }

// Eight steps of eight mono lanes, as four packSteps pairs, to eight
// consecutive samples at each lane's output.
ADPCMDEC_AVX2 void storeMonoSteps(__m256i p01, __m256i p23, __m256i p45, __m256i p67, int16_t *const (&out)[kLanes]) {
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
// packSteps pairs, to eight interleaved samples `at` samples past each
// block's output.
ADPCMDEC_AVX2 void storeStereoSteps(__m256i p01, __m256i p23, int16_t *const (&out)[kLanes / 2], unsigned at = 0) {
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

// Whole blocks of one layout in lane groups: the headers with the portable
// code, the data eight lanes at a time one 32-bit code word per lane, and
// the bytes left at the end of each block, too few for a word, with the
// portable code again. `Group` supplies what is the format's own:
//   Layout, Channel    the block layout and its channel record
//   records            the decoder state's channel records (`ms` or `dvi`)
//   channels           1: a lane a block; 2: a lane a channel of a block
//   wordBytes          the block's bytes that one pass of the loop covers
//                      (a word, or a stereo unit of one word per channel)
//   laneStart          each lane's first word, from the start of its block
//   State, load, store the lanes' channel state in registers, from and to
//                      eight channel records
//   decode(v, w, out)  one word per lane to its samples at the blocks'
//                      `out` pointers, as the layout orders them
template <class Group>
ADPCMDEC_AVX2 void decodeLaneGroups(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign,
                                    int16_t *out) {
    using Layout = typename Group::Layout;
    constexpr unsigned kChannels = Group::channels;
    constexpr unsigned kBlocks = kLanes / kChannels;
    constexpr uint32_t kWordBytes = Group::wordBytes;
    static_assert(kWordBytes % Layout::unitSize == 0);
    constexpr uint32_t kWordSamples = kWordBytes / Layout::unitSize * Layout::unitSamples;  // per block
    const uint32_t words = (blockAlign - Layout::headerSize) / kWordBytes;
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    for (uint32_t first = 0; first < n; first += kBlocks) {
        const uint32_t count = n - first < kBlocks ? n - first : kBlocks;
        const LaneBlocks lb = laneBlocks(first, count, kChannels);
        typename Group::Channel ch[kLanes];
        startLanes<Layout>(st, Group::records, kChannels, in, lb, blockAlign, out, ch);
        typename Group::State v = Group::load(ch);
        const LaneOffsets offsets = laneOffsets(lb, blockAlign, Group::laneStart);
        int16_t *o[kBlocks];
        for (unsigned k = 0; k < kBlocks; ++k) o[k] = out + lb.block[k * kChannels] * spb + Layout::headerSamples;
        for (uint32_t w = 0; w < words; ++w) {
            Group::decode(v, loadWords(in, offsets, kWordBytes * w), o);
            for (auto &p : o) p += kWordSamples;
        }
        Group::store(v, ch);
        finishLanes<Layout>(st, Group::records, kChannels, in, first, count, blockAlign, kWordBytes * words, out, ch);
    }
}

}  // namespace adpcmdec_vorn::avx2
