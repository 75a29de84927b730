// SPDX-License-Identifier: MIT
// IMA ADPCM in thirty-two AVX-512 16-bit lanes, one channel of one block
// each (engine/lane_groups.h): a mono group is 32 blocks, a stereo group 16,
// left channels in the even lanes and right ones in the odd lanes.
//
// Everything a lane carries fits 16 bits, and so do the tables: the 89 steps
// fit three registers and the index adjustments one, so that a step looks
// its table entries up with vpermw and vpermt2w, without leaving the vector
// unit (the x86 lanes of the narrower rows look the difference up by scalar
// loads, which bounds them).
//
// The lanes keep their channel state in forms whose 16-bit saturating
// arithmetic is the step's clamping:
// - the index clamped and biased by kIndexBias, so that a signed saturating
//   add of the adjustment stops at 88 and a maximum keeps it from going
//   below 0; the record's unclamped index is put back together when the
//   lanes' state is stored;
// - the sample plus 32768, unsigned, so that adding the difference's
//   magnitude (up to 61436, more than a signed 16-bit value holds) with
//   unsigned saturation stops at 32767, and subtracting it at -32768.
//
// Each pass over a group reads four code words (sixteen bytes of codes) of
// every lane, transposed so that one register holds the next four codes of
// all lanes, and writes the samples back transposed to each block.
#include <array>
#include <cstdint>

#include "engine/lane_groups.h"
#include "imaadpcm/dvi_layouts.h"
#include "imaadpcm/dvi_tables.h"
// The kernel in the AVX-512 target's names:
#include "engine/x86/avx512_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx512::dvi {

// The clamped index i is held as i + kIndexBias: its top, 88, is the
// largest signed 16-bit value.
inline constexpr int16_t kIndexBias = INT16_MAX - kDviMaxIndex;

// The step table arranged for lookups by the biased index b, whose bit 6
// splits the 89 entries into 25 (b & 31 picks one of a register, vpermw)
// and 64 (b & 63 picks one of two registers, vpermt2w).
struct StepPlanes {
    std::array<int16_t, 32> low;
    std::array<int16_t, 64> high;
    bool complete;  // every entry found its own slot
};

inline constexpr StepPlanes kStepPlanes = [] {
    StepPlanes t{};
    std::array<bool, 96> taken{};
    t.complete = true;
    for (int32_t i = 0; i <= kDviMaxIndex; ++i) {
        const auto b = static_cast<uint32_t>(i + kIndexBias);
        const bool high = (b & 64u) != 0;
        const uint32_t slot = high ? b & 63u : b & 31u;
        bool &used = taken[high ? 32 + slot : slot];
        if (used) t.complete = false;
        used = true;
        (high ? t.high[slot] : t.low[slot]) = DviADPCM_StepTable[static_cast<std::size_t>(i)];
    }
    return t;
}();
static_assert(kStepPlanes.complete, "each clamped index has a slot of its own");

// The index adjustment by code, twice: vpermw reads five bits of the index,
// and above the code's four sit those of the next code.
inline constexpr std::array<int16_t, 32> kAdjustments = [] {
    std::array<int16_t, 32> t{};
    for (unsigned k = 0; k < 32; ++k) t[k] = DviADPCM_IndexTable[k % 16];
    return t;
}();

// The magnitude of a difference, the step's shift-and-add terms summed with
// each term truncated on its own, in a form of few shifts and masks (the
// two vector pipes that take shifts, permutes and masks bound the step on
// AMD Zen 5): with step = 8t + r (r below 8) and the code's magnitude bits
// m (b2 b1 b0),
//   (step >> 3) + b2 step + b1 (step >> 1) + b0 (step >> 2)
//     = t (2m + 1) + b2 r + b1 (r >> 1) + b0 (r >> 2),
// a multiply by the code's odd factor and a remainder looked up by 8m + r
// (checked below for every step of the table).
constexpr int32_t dviMagnitude(int32_t step, unsigned m) {
    return (step >> 3) * static_cast<int32_t>(2 * m + 1) + ((m & 4u) ? step & 7 : 0) +
           ((m & 2u) ? (step & 7) >> 1 : 0) + ((m & 1u) ? (step & 7) >> 2 : 0);
}
static_assert([] {
    for (const int16_t step : DviADPCM_StepTable)
        for (unsigned code = 0; code < 8; ++code)
            if (dviMagnitude(step, code) != dviDifference(step, code)) return false;
    return true;
}());

// The odd factor 2m + 1 by code, twice (as kAdjustments).
inline constexpr std::array<int16_t, 32> kOddFactors = [] {
    std::array<int16_t, 32> t{};
    for (unsigned k = 0; k < 32; ++k) t[k] = static_cast<int16_t>(2 * (k % 8) + 1);
    return t;
}();

// The remainder's terms by 8m + r.
inline constexpr std::array<int16_t, 64> kRemainders = [] {
    std::array<int16_t, 64> t{};
    for (unsigned m = 0; m < 8; ++m)
        for (int32_t r = 0; r < 8; ++r) t[8 * m + static_cast<unsigned>(r)] = static_cast<int16_t>(dviMagnitude(r, m));
    return t;
}();

ADPCMDEC_LANE_FN __m512i loadTable(const int16_t *t) { return _mm512_loadu_si512(t); }

struct Tables {
    __m512i stepLow, stepHigh0, stepHigh1, adjustment, oddFactor, remainder0, remainder1;
};

ADPCMDEC_LANE_FN Tables loadTables() {
    return {loadTable(kStepPlanes.low.data()),       loadTable(kStepPlanes.high.data()),
            loadTable(kStepPlanes.high.data() + 32), loadTable(kAdjustments.data()),
            loadTable(kOddFactors.data()),           loadTable(kRemainders.data()),
            loadTable(kRemainders.data() + 32)};
}

struct Registers {
    __m512i index;   // clamped, plus kIndexBias
    __m512i sample;  // plus 32768, unsigned
    // The index that the last step used and that step's adjustment: their
    // sum is the unclamped index the channel record holds.
    __m512i usedIndex, adjustment;
};

// DviADPCM_DecodeNibble in every lane, for the code at bit 4 * q of each
// lane's 16-bit element of `codes`; returns the new samples.
template <int q>
ADPCMDEC_LANE_FN __m512i dviStep(Registers &v, const Tables &t, __m512i codes) {
    const __m512i code = q == 0 ? codes : _mm512_srli_epi16(codes, 4 * q);
    // 8m, the code's magnitude bits three places up.
    __m512i m8;
    if constexpr (q == 0)
        m8 = _mm512_slli_epi16(codes, 3);
    else
        m8 = _mm512_srli_epi16(codes, 4 * q - 3);
    m8 = _mm512_and_si512(m8, _mm512_set1_epi16(0x38));
    const __m512i adjustment = _mm512_permutexvar_epi16(code, t.adjustment);
    const __m512i oddFactor = _mm512_permutexvar_epi16(code, t.oddFactor);
    const __mmask32 negative = _mm512_test_epi16_mask(code, _mm512_set1_epi16(8));

    const __mmask32 low = _mm512_testn_epi16_mask(v.index, _mm512_set1_epi16(64));
    const __m512i high = _mm512_permutex2var_epi16(t.stepHigh0, v.index, t.stepHigh1);
    const __m512i step = _mm512_mask_permutexvar_epi16(high, low, v.index, t.stepLow);
    // At most 4095 * 15 + 11: the magnitude fits 16 unsigned bits.
    const __m512i remainder = _mm512_permutex2var_epi16(
        t.remainder0, _mm512_ternarylogic_epi32(step, _mm512_set1_epi16(7), m8, 0xEA), t.remainder1);
    const __m512i magnitude = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(step, 3), oddFactor), remainder);

    v.sample = _mm512_mask_subs_epu16(_mm512_adds_epu16(v.sample, magnitude), negative, v.sample, magnitude);
    v.usedIndex = v.index;
    v.adjustment = adjustment;
    v.index = _mm512_max_epi16(_mm512_adds_epi16(v.index, adjustment), _mm512_set1_epi16(kIndexBias));
    return _mm512_xor_si512(v.sample, _mm512_set1_epi16(INT16_MIN));
}

// Eight rows of eight 16-bit elements in each 128-bit part to eight
// columns: afterwards r[e] holds, in each part, element e of every row.
ADPCMDEC_LANE_FN void transpose8x8(__m512i (&r)[8]) {
    __m512i a[8], b[8];
    for (unsigned k = 0; k < 4; ++k) {
        a[2 * k] = _mm512_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        a[2 * k + 1] = _mm512_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    for (unsigned k = 0; k < 2; ++k) {
        b[4 * k] = _mm512_unpacklo_epi32(a[4 * k], a[4 * k + 2]);
        b[4 * k + 1] = _mm512_unpackhi_epi32(a[4 * k], a[4 * k + 2]);
        b[4 * k + 2] = _mm512_unpacklo_epi32(a[4 * k + 1], a[4 * k + 3]);
        b[4 * k + 3] = _mm512_unpackhi_epi32(a[4 * k + 1], a[4 * k + 3]);
    }
    for (unsigned k = 0; k < 4; ++k) {
        r[2 * k] = _mm512_unpacklo_epi64(b[k], b[k + 4]);
        r[2 * k + 1] = _mm512_unpackhi_epi64(b[k], b[k + 4]);
    }
}

// Writes the first kParts 128-bit parts of r: part p to out[p * stride] + at.
template <unsigned kParts>
ADPCMDEC_LANE_FN void storeParts(__m512i r, int16_t *const *out, unsigned stride, uint32_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0] + at), _mm512_castsi512_si128(r));
    if constexpr (kParts == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[stride] + at), _mm512_extracti32x4_epi32(r, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2 * stride] + at), _mm512_extracti32x4_epi32(r, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3 * stride] + at), _mm512_extracti32x4_epi32(r, 3));
    }
}

// The lanes' state from and to their channel records; lanes past kLanes
// are zero.
template <unsigned kLanes>
ADPCMDEC_LANE_FN Registers loadRegisters(const DviADPCM_ChannelState (&ch)[kLanes]) {
    // Unaligned loads and stores of the arrays: 64-bit Windows compilers do
    // not align the stack beyond 16 bytes.
    int16_t index[32] = {}, sample[32] = {};
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        index[lane] = static_cast<int16_t>(clampDviIndex(ch[lane].index) + kIndexBias);
        sample[lane] = static_cast<int16_t>(ch[lane].sample);
    }
    const __m512i i = _mm512_loadu_si512(index);
    return {i, _mm512_xor_si512(_mm512_loadu_si512(sample), _mm512_set1_epi16(INT16_MIN)), i, _mm512_setzero_si512()};
}

template <unsigned kLanes>
ADPCMDEC_LANE_FN void storeRegisters(const Registers &v, DviADPCM_ChannelState (&ch)[kLanes]) {
    int16_t index[32], sample[32];
    _mm512_storeu_si512(index,
                        _mm512_add_epi16(_mm512_sub_epi16(v.usedIndex, _mm512_set1_epi16(kIndexBias)), v.adjustment));
    _mm512_storeu_si512(sample, _mm512_xor_si512(v.sample, _mm512_set1_epi16(INT16_MIN)));
    for (unsigned lane = 0; lane < kLanes; ++lane) ch[lane] = {index[lane], sample[lane]};
}

// The bytes of `words` code words (four bytes each) at p; those after them,
// which may lie beyond the input, are not read.
template <unsigned words>
ADPCMDEC_LANE_FN __m128i loadWords16(const uint8_t *p) {
    if constexpr (words == 4)
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    else
        return _mm_maskz_loadu_epi8(static_cast<__mmask16>((1u << (4 * words)) - 1), p);
}
template <unsigned words>
ADPCMDEC_LANE_FN __m256i loadWords32(const uint8_t *p) {
    if constexpr (words == 4)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    else
        return _mm256_maskz_loadu_epi8(static_cast<__mmask32>((1u << (8 * words)) - 1), p);
}

// The four codes of each lane's 16-bit element of `codes`, lowest nibble
// first, through the chain: their samples to s[0..3].
ADPCMDEC_LANE_FN void dviSteps4(Registers &v, const Tables &t, __m512i codes, __m512i *s) {
    s[0] = dviStep<0>(v, t, codes);
    s[1] = dviStep<1>(v, t, codes);
    s[2] = dviStep<2>(v, t, codes);
    s[3] = dviStep<3>(v, t, codes);
}

// A group's lanes fill kParts 128-bit parts of the registers: four (the
// thirty-two lanes) or one (the narrow group of eight, whose step still
// looks up its tables in 512-bit registers; the parts above its lanes carry
// values that nothing stores).
template <class Layout, unsigned kParts>
struct Passes;

// Mono: lane j is block j; a pass reads sixteen bytes of each block.
template <unsigned kParts>
struct Passes<DviMonoLayout, kParts> {
    static constexpr unsigned kBlocks = 8 * kParts;

    // `words` words (up to four) of every lane from byte `at` past each
    // lane's first, to its samples from `n` on.
    template <unsigned words>
    ADPCMDEC_LANE_FN static void pass(Registers &v, const Tables &t, const uint8_t *const (&p)[kBlocks], uint32_t at,
                                      int16_t *const (&out)[kBlocks], uint32_t n) {
        // Part q of r[i] is lane 8q + i: after the transpose, r[e] holds
        // element e (the bytes 2e and 2e + 1, four codes) of every lane in
        // lane order.
        __m512i r[8];
        for (unsigned i = 0; i < 8; ++i) {
            __m512i row = _mm512_castsi128_si512(loadWords16<words>(p[i] + at));
            if constexpr (kParts == 4) {
                row = _mm512_inserti32x4(row, loadWords16<words>(p[i + 8] + at), 1);
                row = _mm512_inserti32x4(row, loadWords16<words>(p[i + 16] + at), 2);
                row = _mm512_inserti32x4(row, loadWords16<words>(p[i + 24] + at), 3);
            }
            r[i] = row;
        }
        transpose8x8(r);
        for (unsigned w = 0; w < words; ++w) {
            // A word's eight codes, low nibble of each byte first, to eight
            // samples of each lane, transposed back.
            __m512i s[8];
            dviSteps4(v, t, r[2 * w], s);
            dviSteps4(v, t, r[2 * w + 1], s + 4);
            transpose8x8(s);
            for (unsigned i = 0; i < 8; ++i) storeParts<kParts>(s[i], out + i, 8, n + 8 * w);
        }
    }
};

// Stereo: lanes 2k and 2k + 1 are block k's left and right channels; a pass
// reads four units (32 bytes) of each block.
template <unsigned kParts>
struct Passes<DviStereoLayout, kParts> {
    static constexpr unsigned kBlocks = 4 * kParts;

    template <unsigned units>
    ADPCMDEC_LANE_FN static void pass(Registers &v, const Tables &t, const uint8_t *const (&p)[kBlocks], uint32_t at,
                                      int16_t *const (&out)[kBlocks], uint32_t n) {
        // A block's units alternate four bytes of left and of right codes.
        // Part q of r[2m] holds block 4q + m's left codes, of r[2m + 1] its
        // right ones: lanes 8q + 2m and 8q + 2m + 1, as the transpose wants.
        const __m512i left = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i right = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        __m512i r[8];
        for (unsigned m = 0; m < 4; ++m) {
            __m512i first = _mm512_castsi256_si512(loadWords32<units>(p[m] + at)), second = first;
            if constexpr (kParts == 4) {
                first = _mm512_inserti64x4(first, loadWords32<units>(p[m + 4] + at), 1);
                second = _mm512_inserti64x4(_mm512_castsi256_si512(loadWords32<units>(p[m + 8] + at)),
                                            loadWords32<units>(p[m + 12] + at), 1);
            }
            r[2 * m] = _mm512_permutex2var_epi32(first, left, second);
            r[2 * m + 1] = _mm512_permutex2var_epi32(first, right, second);
        }
        transpose8x8(r);
        for (unsigned e = 0; e < 2 * units; ++e) {
            // Four codes of each channel; the pair of lanes of a block is
            // one 32-bit frame, and a 4 x 4 transpose of frames gives each
            // block its four frames.
            __m512i s[4];
            dviSteps4(v, t, r[e], s);
            const __m512i a0 = _mm512_unpacklo_epi32(s[0], s[1]), a1 = _mm512_unpackhi_epi32(s[0], s[1]);
            const __m512i a2 = _mm512_unpacklo_epi32(s[2], s[3]), a3 = _mm512_unpackhi_epi32(s[2], s[3]);
            const uint32_t to = n + 8 * e;
            storeParts<kParts>(_mm512_unpacklo_epi64(a0, a2), out + 0, 4, to);
            storeParts<kParts>(_mm512_unpackhi_epi64(a0, a2), out + 1, 4, to);
            storeParts<kParts>(_mm512_unpacklo_epi64(a1, a3), out + 2, 4, to);
            storeParts<kParts>(_mm512_unpackhi_epi64(a1, a3), out + 3, 4, to);
        }
    }
};

// The driver of both layouts and both group sizes: passes of four words
// (mono bytes of four, or stereo units) a lane, then one of the rest.
template <class Layout_, unsigned kLanes_>
struct Driver {
    using Layout = Layout_;
    using Lanes = typename Layout::Lanes;
    static constexpr unsigned kLanes = kLanes_;
    using P = Passes<Layout, kLanes / 8>;
    static constexpr unsigned kBlocks = P::kBlocks;
    static_assert(kBlocks * Lanes::channels == kLanes);

    ADPCMDEC_LANE_TARGET static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in,
                                         const LaneOffsets<kLanes> &lo, uint32_t words, int16_t *(&to)[kBlocks]) {
        if (words == 0) return;
        // A block's first lane reads from the start of its units.
        const uint8_t *p[kBlocks];
        int16_t *out[kBlocks];
        for (unsigned k = 0; k < kBlocks; ++k) {
            p[k] = in + lo.at[k * Lanes::channels];
            out[k] = to[k];
        }
        const Tables t = loadTables();
        Registers v = loadRegisters(ch);
        constexpr uint32_t bytes = Lanes::wordBytes, samples = kWordSamples<Layout>;
        uint32_t w = 0;
        for (; w + 4 <= words; w += 4) P::template pass<4>(v, t, p, bytes * w, out, samples * w);
        switch (words - w) {
            case 3:
                P::template pass<3>(v, t, p, bytes * w, out, samples * w);
                break;
            case 2:
                P::template pass<2>(v, t, p, bytes * w, out, samples * w);
                break;
            case 1:
                P::template pass<1>(v, t, p, bytes * w, out, samples * w);
                break;
            default:
                break;
        }
        storeRegisters(v, ch);
    }
};

}  // namespace adpcmdec_vorn::avx512::dvi

namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::avx512, Dvi, avx512::dvi::Driver<Layout, 32>);
ADPCMDEC_LANE_ROW(BackEnd::avx512Narrow, Dvi, avx512::dvi::Driver<Layout, 8>);

}  // namespace adpcmdec_vorn
#endif

#include "engine/x86/target_end.h"
