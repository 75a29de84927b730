// SPDX-License-Identifier: MIT
// Microsoft ADPCM in x86 lanes, for every width: included by each x86
// kernel file between its target's begin and end headers (so once per
// target, in the target's namespace), and written against the target's
// Vec (engine/x86/x86_lanes.h).
//
// The channel state of the lanes: sample1 in the low and sample2 in the
// high 16 bits of one lane (so that pmaddwd forms the prediction sum, with
// the same 32-bit wrap as the scalar step), the coefficients likewise, and
// delta. `last` holds sample1 once more, saturated and packed into words
// 0-3 (of each 128-bit part): the form in which a step's new sample comes
// out.
//
// No include guard: included once per target.
#include <cstdint>

#include "engine/branch_hints.h"
#include "engine/lane_groups.h"
#include "msadpcm/ms_layouts.h"
#include "msadpcm/ms_tables.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET {

struct MsRegisters {
    Vec::Reg samples, coefs, delta, last;
};

// MSADPCM_DecodeNibble in every lane for the code at bit `shift`; returns
// the new samples packed as in `last`.
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg msStep(MsRegisters &v, Vec::Reg words) {
    // The code as 0..15 and as -8..7; each width uses one or both.
    const Vec::Reg nibble = Vec::nibble<shift>(words);
    const Vec::Reg code = Vec::signedCode<shift>(words, nibble);
    // The shift rounds toward minus infinity, as the scalar step does.
    const Vec::Reg prediction = Vec::shiftRightSigned<8>(Vec::mulAddPairs(v.samples, v.coefs));
    // Saturating to int16 by packing, and interleaving with the previous
    // sample, gives the next (sample1, sample2) lanes: one instruction
    // shorter on the serial path than a 32-bit clamp and a blend.
    const Vec::Reg sample = Vec::packSaturated(Vec::add(prediction, Vec::mul(code, v.delta)), v.last);
    v.samples = Vec::unpackLow16(sample, v.last);
    v.last = sample;
    // The floor of 16 comes before the cut to 16 bits.
    const Vec::Reg adapt = Vec::lookUpByCode<MSADPCM_AdaptTable, shift>(words, nibble, code);
    const Vec::Reg next = Vec::max(Vec::shiftRight<8>(Vec::mul(v.delta, adapt)), Vec::set1(16));
    v.delta = Vec::bitAnd(next, Vec::set1(0xFFFF));
    return sample;
}

// Word 0 of each lane from `low`, word 1 from `high`. (The widths' own
// forms are called with arguments of the template's type, so that a build
// that has only 128-bit registers, WebAssembly, never looks the others up.)
template <class Reg>
ADPCMDEC_LANE_FN Reg msJoinWords(Reg low, Reg high) {
    if constexpr (sizeof(Reg) == 64)
        return _mm512_mask_blend_epi16(0xAAAAAAAAu, low, high);
    else if constexpr (sizeof(Reg) == 32)
        return _mm256_blend_epi16(low, high, 0xAA);
    else
        return _mm_blend_epi16(low, high, 0xAA);
}

// Whether any lane has a bit above bit 15 set.
template <class Reg>
ADPCMDEC_LANE_FN bool msAnyBeyond16Bits(Reg r) {
    const Reg high = Vec::set1(static_cast<int32_t>(0xFFFF0000u));
    if constexpr (sizeof(Reg) == 64)
        return _mm512_test_epi32_mask(r, high) != 0;
    else if constexpr (sizeof(Reg) == 32)
        return !_mm256_testz_si256(r, high);
    else
        return !_mm_testz_si128(r, high);
}

// The step as msStep, with neither the saturation nor the cut of the delta
// on the serial path: a sample within 16 bits needs no saturating, and a
// delta below 65536 no cut, so the new sample joins the old sample1 by a
// blend of words, and the delta chain ends at the floor. `beyond` collects
// in bits 16-31 whether any lane's sample or delta needed either; a caller
// that finds one decodes the word again from its start with msStep. Both
// chains are two vector operations shorter (on Zen 5, where a simple one
// takes two cycles, four cycles).
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg msStepWithin16Bits(MsRegisters &v, Vec::Reg words, Vec::Reg &beyond) {
    const Vec::Reg nibble = Vec::nibble<shift>(words);
    const Vec::Reg code = Vec::signedCode<shift>(words, nibble);
    const Vec::Reg prediction = Vec::shiftRightSigned<8>(Vec::mulAddPairs(v.samples, v.coefs));
    const Vec::Reg sample = Vec::add(prediction, Vec::mul(code, v.delta));
    v.samples = msJoinWords(sample, Vec::shiftLeft<16>(v.samples));
    v.last = Vec::packSaturated(sample, sample);
    const Vec::Reg adapt = Vec::lookUpByCode<MSADPCM_AdaptTable, shift>(words, nibble, code);
    v.delta = Vec::max(Vec::shiftRight<8>(Vec::mul(v.delta, adapt)), Vec::set1(16));
    beyond = Vec::bitOr(beyond, Vec::bitOr(Vec::add(sample, Vec::set1(0x8000)), v.delta));
    return v.last;
}

// What both layouts share: the lanes' registers.
template <class Layout>
struct MsKernelBase : LaneKernel<Layout> {
    using State = MsRegisters;
    using LaneKernel<Layout>::kLanes;

    ADPCMDEC_LANE_FN static MsRegisters load(const MSADPCM_ChannelState *ch) {
        const auto v = MsLaneValues<kLanes>::of(ch);
        const Vec::Reg pairs = Vec::loadInts(v.samples);
        const Vec::Reg sample1 = Vec::shiftRightSigned<16>(Vec::shiftLeft<16>(pairs));
        return {pairs, Vec::loadInts(v.coefs), Vec::loadInts(v.delta), Vec::packSaturated(sample1, sample1)};
    }

    ADPCMDEC_LANE_FN static void store(const MsRegisters &r, MSADPCM_ChannelState *ch) {
        MsLaneValues<kLanes> v;
        Vec::storeInts(v.samples, r.samples);
        Vec::storeInts(v.delta, r.delta);
        v.to(ch);
    }
};

template <class Layout>
struct MsKernel;

template <>
struct MsKernel<MsMonoLayout> : MsKernelBase<MsMonoLayout> {
    ADPCMDEC_LANE_FN static void decode(MsRegisters &v, Vec::Reg word, int16_t *const *out) {
        // High nibble of each byte first; the steps in order (a braced list
        // is evaluated left to right).
        const MsRegisters start = v;
        Vec::Reg beyond = Vec::set1(0);
        Vec::Reg s[8] = {msStepWithin16Bits<4>(v, word, beyond),  msStepWithin16Bits<0>(v, word, beyond),
                         msStepWithin16Bits<12>(v, word, beyond), msStepWithin16Bits<8>(v, word, beyond),
                         msStepWithin16Bits<20>(v, word, beyond), msStepWithin16Bits<16>(v, word, beyond),
                         msStepWithin16Bits<28>(v, word, beyond), msStepWithin16Bits<24>(v, word, beyond)};
        if (ADPCMDEC_RARELY(msAnyBeyond16Bits(beyond))) {
            v = start;
            const Vec::Reg e[8] = {msStep<4>(v, word),  msStep<0>(v, word),  msStep<12>(v, word), msStep<8>(v, word),
                                   msStep<20>(v, word), msStep<16>(v, word), msStep<28>(v, word), msStep<24>(v, word)};
            for (unsigned k = 0; k < 8; ++k) s[k] = e[k];
        }
        storeMonoSteps(joinSteps(s[0], s[1]), joinSteps(s[2], s[3]), joinSteps(s[4], s[5]), joinSteps(s[6], s[7]), out);
    }
};

template <>
struct MsKernel<MsStereoLayout> : MsKernelBase<MsStereoLayout> {
    ADPCMDEC_LANE_FN static void decode(MsRegisters &v, Vec::Reg loaded, int16_t *const *out) {
        // Both lanes of a block read the same bytes; in the right lanes the
        // right code (bits 0-3 of each byte) moves up to where the left one
        // sits (bits 4-7).
        const Vec::Reg word = Vec::oddLanesUp4(loaded);
        const MsRegisters start = v;
        Vec::Reg beyond = Vec::set1(0);
        Vec::Reg s[4] = {msStepWithin16Bits<4>(v, word, beyond), msStepWithin16Bits<12>(v, word, beyond),
                         msStepWithin16Bits<20>(v, word, beyond), msStepWithin16Bits<28>(v, word, beyond)};
        if (ADPCMDEC_RARELY(msAnyBeyond16Bits(beyond))) {
            v = start;
            const Vec::Reg e[4] = {msStep<4>(v, word), msStep<12>(v, word), msStep<20>(v, word), msStep<28>(v, word)};
            for (unsigned k = 0; k < 4; ++k) s[k] = e[k];
        }
        storeStereoSteps(joinSteps(s[0], s[1]), joinSteps(s[2], s[3]), out);
    }
};

}  // namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET

namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::ADPCMDEC_X86_TARGET, Ms,
                  ADPCMDEC_X86_TARGET::LaneDriver<ADPCMDEC_X86_TARGET::MsKernel<Layout>>);

}  // namespace adpcmdec_vorn
#endif
