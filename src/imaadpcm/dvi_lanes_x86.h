// SPDX-License-Identifier: MIT
// IMA ADPCM in x86 lanes: four 32-bit lanes, written against the SSE4.1
// target's Vec (engine/x86/x86_lanes.h). The step waits on its table
// lookups, which no x86 vector instruction before AVX-512 makes faster than
// scalar loads (vpgatherdd is slower), so wider registers would only add
// the moves between their halves: the SSE4.1 back-end runs one group of
// these lanes, the AVX2 back-end two side by side.
#pragma once

#include <array>
#include <cstdint>

#include "engine/x86/sse41_lanes.h"
#include "imaadpcm/dvi_diff_table.h"
#include "imaadpcm/dvi_layouts.h"
#include "imaadpcm/dvi_tables.h"
// The kernel, in the SSE4.1 target's names:
#include "engine/x86/sse41_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::sse41 {

// DviADPCM_DiffTable entries for the four lanes: two 64-bit extracts and
// four scalar loads.
ADPCMDEC_LANE_FN Vec::Reg lookUpDifferences(Vec::Reg entries) {
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(entries));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(entries, 1));
    const int32_t *table = DviADPCM_DiffTable.data();
    return _mm_setr_epi32(table[static_cast<uint32_t>(low)], table[low >> 32], table[static_cast<uint32_t>(high)],
                          table[high >> 32]);
}

// The index adjustment plus one, by code, for a byte lookup whose other
// three bytes pick entry 0, which is 0 (code 0's adjustment, -1, plus one):
// each lane reads its value zero-extended. The minus one is off the serial
// path.
inline constexpr std::array<uint8_t, 16> kAdjustmentPlusOne = [] {
    std::array<uint8_t, 16> t{};
    for (unsigned c = 0; c < 16; ++c) t[c] = static_cast<uint8_t>(DviADPCM_IndexTable[c] + 1);
    return t;
}();
static_assert(kAdjustmentPlusOne[0] == 0);

struct DviRegisters {
    Vec::Reg index;  // as stored: unclamped
    Vec::Reg sample;
};

// DviADPCM_DecodeNibble in four lanes for the code at bit `shift`.
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg dviStep(DviRegisters &v, Vec::Reg words) {
    const Vec::Reg code = Vec::nibble<shift>(words);
    const Vec::Reg adjustment = Vec::sub(Vec::lookUpBytes(Vec::byteTable(kAdjustmentPlusOne), code), Vec::set1(1));
    const Vec::Reg i = Vec::clamp(v.index, 0, kDviMaxIndex);
    const Vec::Reg diff = lookUpDifferences(Vec::bitOr(Vec::shiftLeft<4>(i), code));
    v.sample = Vec::clamp(Vec::add(v.sample, diff), INT16_MIN, INT16_MAX);
    v.index = Vec::add(i, adjustment);
    return v.sample;
}

// What both layouts share: the lanes' registers and the eight codes of a
// word, low nibble of each byte first, packed by pairs of steps.
template <class Layout>
struct DviKernelBase : LaneKernel<Layout> {
    using State = DviRegisters;
    using LaneKernel<Layout>::kLanes;

    ADPCMDEC_LANE_FN static void store(const DviRegisters &r, DviADPCM_ChannelState *ch) {
        DviLaneValues<kLanes> v;
        Vec::storeInts(v.index, r.index);
        Vec::storeInts(v.sample, r.sample);
        v.to(ch);
    }
    ADPCMDEC_LANE_FN static DviRegisters load(const DviADPCM_ChannelState *ch) {
        const auto v = DviLaneValues<kLanes>::of(ch);
        return {Vec::loadInts(v.index), Vec::loadInts(v.sample)};
    }

    // The steps in order (a braced list is evaluated left to right).
    ADPCMDEC_LANE_FN static void pairsOfSteps(DviRegisters &v, Vec::Reg word, Vec::Reg (&p)[4]) {
        const Vec::Reg s[8] = {dviStep<0>(v, word),  dviStep<4>(v, word),  dviStep<8>(v, word),  dviStep<12>(v, word),
                               dviStep<16>(v, word), dviStep<20>(v, word), dviStep<24>(v, word), dviStep<28>(v, word)};
        for (unsigned k = 0; k < 4; ++k) p[k] = Vec::packSaturated(s[2 * k], s[2 * k + 1]);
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
