// SPDX-License-Identifier: MIT
// IMA ADPCM in x86 lanes: four 32-bit lanes, written against the SSE4.1
// target's Vec (engine/x86/x86_lanes.h). The step waits on its table
// lookups, which no x86 vector instruction before AVX-512 makes faster than
// scalar loads (vpgatherdd is slower: 0.91 times the speed in these lanes
// on AMD Zen 5), so wider registers would only add the moves between their
// halves: the SSE4.1 back-end runs one group of these lanes, the AVX2
// back-end two side by side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/x86/sse41_lanes.h"
#include "imaadpcm/dvi_diff_table.h"
#include "imaadpcm/dvi_layouts.h"
#include "imaadpcm/dvi_tables.h"
// The kernel, in the SSE4.1 target's names:
#include "engine/x86/sse41_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::sse41 {

// The index is kept clamped, times 16, in the low 16 bits of each lane,
// biased by kIndexBias so that its top, 16 * 88, is the largest signed
// 16-bit value: a signed saturating add of the adjustment (times 16) stops
// at 88 and a maximum with the bias keeps it from going below 0. Two
// operations on the serial chain, where clamping the stored index and
// adding took four (two cycles each on AMD Zen 5, whose simple vector
// integer operations take two); and the index times 16 plus the code is the
// step's table entry, with the bias taken off in the address.
inline constexpr int32_t kIndexBias = INT16_MAX - 16 * kDviMaxIndex;

// The difference of each clamped index and code split in two halves that
// each fit 16 bits, the first in the low and the second in the high 16 bits
// of an entry: saturating adds of the two halves, one after the other, give
// the saturated sum (once the first saturates, the second, of the same sign,
// keeps it there). Two operations on the sample's chain, where the add and
// the clamp took three.
inline constexpr std::array<uint32_t, 16 * (kDviMaxIndex + 1)> kDiffHalves = [] {
    std::array<uint32_t, 16 * (kDviMaxIndex + 1)> t{};
    for (std::size_t k = 0; k < t.size(); ++k) {
        const int32_t diff = DviADPCM_DiffTable[k];
        const int32_t first = diff >> 1, second = diff - first;
        t[k] = static_cast<uint16_t>(first) | uint32_t{static_cast<uint16_t>(second)} << 16;
    }
    return t;
}();
static_assert(kDiffHalves[16 * 88 + 7] == (30718u | 30718u << 16) && kDiffHalves[16 * 88 + 15] == 0x8802'8802u);

// kDiffHalves entries for the four lanes, by each lane's biased index times
// 16 plus its code: two 64-bit extracts and four scalar loads.
ADPCMDEC_LANE_FN Vec::Reg lookUpDiffHalves(Vec::Reg keys) {
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(keys));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(keys, 1));
    // The bias comes off in the address.
    const uint32_t *table = kDiffHalves.data();
    const auto at = [table](uint64_t key) {
        return static_cast<int32_t>(table[static_cast<std::ptrdiff_t>(key) - std::ptrdiff_t{kIndexBias}]);
    };
    return _mm_setr_epi32(at(static_cast<uint32_t>(low)), at(low >> 32), at(static_cast<uint32_t>(high)),
                          at(high >> 32));
}

// The index adjustment plus one, times 16, by code, for a byte lookup
// whose other three bytes pick entry 0, which is 0 (code 0's adjustment,
// -1, plus one): each lane reads its value zero-extended. The minus 16 is
// off the serial path.
inline constexpr std::array<uint8_t, 16> kAdjustmentPlusOne = [] {
    std::array<uint8_t, 16> t{};
    for (unsigned c = 0; c < 16; ++c) t[c] = static_cast<uint8_t>(16 * (DviADPCM_IndexTable[c] + 1));
    return t;
}();
static_assert(kAdjustmentPlusOne[0] == 0 && kAdjustmentPlusOne[7] == 144);

// Each lane's values in its low 16 bits, the high ones 0.
struct DviRegisters {
    Vec::Reg index;       // clamped, times 16, plus kIndexBias
    Vec::Reg sample;      // as unsigned 16 bits
    Vec::Reg usedIndex;   // the index that the last step used
    Vec::Reg adjustment;  // that step's adjustment times 16, signed 16 bits: the record's index is their sum
};

// DviADPCM_DecodeNibble in four lanes for the code at bit `shift`.
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg dviStep(DviRegisters &v, Vec::Reg words) {
    const Vec::Reg low16 = Vec::set1(0xFFFF);
    const Vec::Reg code = Vec::nibble<shift>(words);
    const Vec::Reg adjustment =
        _mm_sub_epi16(Vec::lookUpBytes(Vec::byteTable(kAdjustmentPlusOne), code), Vec::set1(16));
    const Vec::Reg halves = lookUpDiffHalves(Vec::add(v.index, code));
    v.sample = _mm_adds_epi16(_mm_adds_epi16(v.sample, Vec::bitAnd(halves, low16)), Vec::shiftRight<16>(halves));
    v.usedIndex = v.index;
    v.adjustment = adjustment;
    v.index = _mm_max_epi16(_mm_adds_epi16(v.index, adjustment), Vec::set1(kIndexBias));
    return v.sample;
}

// What both layouts share: the lanes' registers and the eight codes of a
// word, low nibble of each byte first, packed by pairs of steps.
template <class Layout>
struct DviKernelBase : LaneKernel<Layout> {
    using State = DviRegisters;
    using LaneKernel<Layout>::kLanes;

    ADPCMDEC_LANE_FN static void store(const DviRegisters &r, DviADPCM_ChannelState *ch) {
        int32_t used[kLanes], adjustment[kLanes], sample[kLanes];
        Vec::storeInts(used, r.usedIndex);
        Vec::storeInts(adjustment, r.adjustment);
        Vec::storeInts(sample, r.sample);
        for (unsigned lane = 0; lane < kLanes; ++lane)
            ch[lane] = {(used[lane] - kIndexBias + static_cast<int16_t>(adjustment[lane])) / 16,
                        static_cast<int16_t>(sample[lane])};
    }
    ADPCMDEC_LANE_FN static DviRegisters load(const DviADPCM_ChannelState *ch) {
        int32_t index[kLanes], adjustment[kLanes], sample[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const int32_t clamped = clampDviIndex(ch[lane].index);
            index[lane] = 16 * clamped + kIndexBias;
            // What the stored index adds to its clamped value (at most 255 - 88).
            adjustment[lane] = static_cast<uint16_t>(16 * (ch[lane].index - clamped));
            sample[lane] = static_cast<uint16_t>(ch[lane].sample);
        }
        const Vec::Reg i = Vec::loadInts(index);
        return {i, Vec::loadInts(sample), i, Vec::loadInts(adjustment)};
    }

    // The steps in order (a braced list is evaluated left to right).
    ADPCMDEC_LANE_FN static void pairsOfSteps(DviRegisters &v, Vec::Reg word, Vec::Reg (&p)[4]) {
        const Vec::Reg s[8] = {dviStep<0>(v, word),  dviStep<4>(v, word),  dviStep<8>(v, word),  dviStep<12>(v, word),
                               dviStep<16>(v, word), dviStep<20>(v, word), dviStep<24>(v, word), dviStep<28>(v, word)};
        // A sample's high 16 bits are 0: the unsigned pack keeps its 16 bits.
        for (unsigned k = 0; k < 4; ++k) p[k] = _mm_packus_epi32(s[2 * k], s[2 * k + 1]);
    }
};

template <class Layout>
struct DviKernel;

template <>
struct DviKernel<DviMonoLayout> : DviKernelBase<DviMonoLayout> {
    ADPCMDEC_LANE_FN static void decode(DviRegisters &v, Vec::Reg word, int16_t *const *out) {
        Vec::Reg p[4];
        pairsOfSteps(v, word, p);
        storeMonoSteps(p[0], p[1], p[2], p[3], out);
    }
};

template <>
struct DviKernel<DviStereoLayout> : DviKernelBase<DviStereoLayout> {
    ADPCMDEC_LANE_FN static void decode(DviRegisters &v, Vec::Reg word, int16_t *const *out) {
        Vec::Reg p[4];
        pairsOfSteps(v, word, p);
        storeStereoSteps(p[0], p[1], out);
        // The upper two bytes of each channel's codes: samples 8-15 of the unit.
        storeStereoSteps(p[2], p[3], out, 8);
    }
};

}  // namespace adpcmdec_vorn::sse41
#endif

#include "engine/x86/target_end.h"
