// SPDX-License-Identifier: MIT
// Microsoft ADPCM data bytes of one block in order, with the channel state
// in registers: what decodes a call that holds no whole block, the rest of
// a block around whole ones, and what the lanes leave of each block. Its
// speed is that of the step's serial chain, so the step is written to keep
// that chain short (MSADPCM_DecodeNibble, ms_decode_nibble.h, is the plain
// form and gives the same samples).
//
// Two rewritings of the step, each exact:
// - The code's step is added before the shift: ((sum >> 8) + e * delta) ==
//   (sum + (e * delta << 8)) >> 8 for the floor shift, as long as neither
//   sum wraps at 32 bits. With |coef1| + |coef2| below 61440 neither can
//   (32768 * 61440 + 8 * 65535 * 256 < 2^31); every built-in pair is far
//   below, and a block with a larger custom pair takes the plain step.
// - With 64-bit registers one multiply gives both products of the delta:
//   delta * (adapt + e * 2^40) holds delta * adapt (below 2^26) in its low
//   32 bits and e * delta * 2^8 from bit 32 on.
// Mono has one chain, so its step also multiplies the next prediction's
// sample before saturating it: sat(x) * coef1 is x * coef1 when x fits 16
// bits and one of two constants of the block otherwise, chosen after the
// multiply. Stereo has two chains to overlap and is bound by the work of a
// step, so it keeps the step with the fewer instructions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/branch_hints.h"
#include "engine/channel_states.h"
#include "engine/compact_build.h"
#include "engine/saturate.h"
#include "msadpcm/ms_decode_nibble.h"
#include "msadpcm/ms_tables.h"

namespace adpcmdec_vorn {

struct MsCodeStep {
    int64_t factors;     // adapt + e * 2^40, for one multiply by the delta
    int32_t signedCode;  // e, -8..7
    uint32_t adapt;      // MSADPCM_AdaptTable[code]
};

inline constexpr std::array<MsCodeStep, 16> kMsCodeSteps = [] {
    std::array<MsCodeStep, 16> t{};
    for (unsigned code = 0; code < 16; ++code) {
        const auto adapt = static_cast<uint16_t>(MSADPCM_AdaptTable[code]);
        const int32_t e = static_cast<int32_t>(code ^ 8u) - 8;
        t[code] = {static_cast<int64_t>(adapt) + static_cast<int64_t>(e) * (int64_t{1} << 40), e, adapt};
    }
    return t;
}();
static_assert(kMsCodeSteps[8].factors == 768 - (int64_t{8} << 40));

// Where registers are 64 bits wide a step is given its code's factors,
// looked up by the whole data byte (the high code's at [byte], the low
// one's at [256 + byte]), which spares taking the byte apart; elsewhere
// the code itself.
inline constexpr bool kMsWideSteps = sizeof(void *) >= 8;
using MsCodeOperand = std::conditional_t<kMsWideSteps, int64_t, unsigned>;
using MsDelta = std::conditional_t<kMsWideSteps, uint64_t, uint32_t>;  // below 2^16

inline constexpr std::array<int64_t, 512> kMsByteFactors = [] {
    std::array<int64_t, 512> t{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        t[byte] = kMsCodeSteps[byte >> 4].factors;
        t[256 + byte] = kMsCodeSteps[byte & 15u].factors;
    }
    return t;
}();

ADPCMDEC_STEP inline MsCodeOperand msHighCode(unsigned byte) {
    if constexpr (kMsWideSteps)
        return static_cast<MsCodeOperand>(kMsByteFactors[byte]);
    else
        return static_cast<MsCodeOperand>(byte >> 4);
}
ADPCMDEC_STEP inline MsCodeOperand msLowCode(unsigned byte) {
    if constexpr (kMsWideSteps)
        return static_cast<MsCodeOperand>(kMsByteFactors[256 + byte]);
    else
        return static_cast<MsCodeOperand>(byte & 15u);
}

// The largest |coef1| + |coef2| of the folded step (above).
inline constexpr int32_t kMsFoldedCoefLimit = 61440;
static_assert(int64_t{32768} * kMsFoldedCoefLimit + int64_t{8} * 65535 * 256 < (int64_t{1} << 31));

inline bool msStepFolds(const MSADPCM_ChannelState &ch) {
    const int32_t c1 = ch.coef1, c2 = ch.coef2;
    return (c1 < 0 ? -c1 : c1) + (c2 < 0 ? -c2 : c2) < kMsFoldedCoefLimit;
}

// One channel's state as the folded steps keep it.
struct MsChain {
    int32_t sample1, sample2, coef1, coef2;
    MsDelta delta;

    explicit MsChain(const MSADPCM_ChannelState &ch)
        : sample1(ch.sample1), sample2(ch.sample2), coef1(ch.coef1), coef2(ch.coef2), delta(ch.delta) {}
    void to(MSADPCM_ChannelState &ch) const {
        ch.sample1 = static_cast<int16_t>(sample1);
        ch.sample2 = static_cast<int16_t>(sample2);
        ch.delta = static_cast<uint16_t>(delta);
    }
};

// e * delta * 256 and the delta that follows the code.
struct MsDeltaStep {
    int32_t scaledStep;
    MsDelta nextDelta;
};

// The floor of 16 comes before the cut to 16 bits (a product that reaches
// 65536 << 8 stores 0). Two exact forms: testing the product (product >> 8
// < 16 exactly when product < 4096) beside the shift and cut is the
// shorter chain, for mono's one chain; raising what is below 16 after the
// shift and cutting after that is one instruction fewer, for stereo, whose
// two chains are bound by the work.
enum class MsDeltaForm { shortestChain, fewestInstructions };

// 32-bit ARM counts fewer instructions in the stereo step with the
// shorter chain's form.
inline constexpr MsDeltaForm kMsStereoDeltaForm =
    kMsWideSteps ? MsDeltaForm::fewestInstructions : MsDeltaForm::shortestChain;

template <MsDeltaForm form>
ADPCMDEC_STEP inline MsDeltaStep msDeltaStep(MsDelta delta, MsCodeOperand code) {
    uint32_t product;
    int32_t scaledStep;
    if constexpr (kMsWideSteps) {
        const int64_t both = static_cast<int64_t>(delta) * code;
        product = static_cast<uint32_t>(both);
        scaledStep = static_cast<int32_t>(both >> 32);
    } else {
        const MsCodeStep &c = kMsCodeSteps[static_cast<std::size_t>(code)];
        product = static_cast<uint32_t>(delta) * c.adapt;
        scaledStep = static_cast<int32_t>(static_cast<uint32_t>(c.signedCode * static_cast<int32_t>(delta)) << 8);
    }
    if constexpr (form == MsDeltaForm::shortestChain) {
        const uint32_t cut = static_cast<uint16_t>(product >> 8);
        return {scaledStep, ADPCMDEC_UNPREDICTABLE(product >= 4096u) ? MsDelta{cut} : MsDelta{16}};
    } else {
        const uint32_t floored = product >> 8;
        const uint32_t next = ADPCMDEC_UNPREDICTABLE(floored < 16u) ? 16u : floored;
        return {scaledStep, static_cast<MsDelta>(next & 0xFFFFu)};
    }
}

// The saturated value of an unsaturated sample x.
ADPCMDEC_STEP inline bool fitsInt16(int32_t x) { return static_cast<uint32_t>(x) + 32768u <= 0xFFFFu; }
ADPCMDEC_STEP inline int32_t saturatedOutside(int32_t x) { return (x >> 31) ^ 0x7FFF; }

// The folded step of a stereo channel: returns the new sample.
ADPCMDEC_STEP inline int32_t msFoldedStep(MsChain &c, MsCodeOperand code) {
    const MsDeltaStep d = msDeltaStep<kMsStereoDeltaForm>(c.delta, code);
    const uint32_t sum = static_cast<uint32_t>(c.sample1 * c.coef1) +
                         (static_cast<uint32_t>(c.sample2 * c.coef2) + static_cast<uint32_t>(d.scaledStep));
    const int32_t x = static_cast<int32_t>(sum) >> 8;
    const int32_t s = ADPCMDEC_UNPREDICTABLE(fitsInt16(x)) ? x : saturatedOutside(x);
    c.delta = d.nextDelta;
    c.sample2 = c.sample1;
    c.sample1 = s;
    return s;
}

// n data bytes of a mono block, two samples each, high nibble first.
inline void msMonoInOrder(MSADPCM_ChannelState &record, const uint8_t *in, uint32_t n, int16_t *out) {
    if (!msStepFolds(record)) {
        MSADPCM_ChannelState ch = record;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(ch, byte >> 4);
            out[2 * i + 1] = MSADPCM_DecodeNibble(ch, byte & 15u);
        }
        record = ch;
        return;
    }
    const MsChain start(record);
    const int32_t c1 = start.coef1, c2 = start.coef2;
    // sat(x) * coef1 for the x beyond either end.
    const int32_t highProduct = 32767 * c1, lowMinusHigh = -32768 * c1 - highProduct;
    int32_t s1c1 = start.sample1 * c1;  // the next step's sample1 * coef1
    int32_t s2 = start.sample2, s1 = start.sample1;
    MsDelta delta = start.delta;
    auto step = [&](MsCodeOperand code) {
        const MsDeltaStep d = msDeltaStep<MsDeltaForm::shortestChain>(delta, code);
        delta = d.nextDelta;
        const uint32_t sum =
            static_cast<uint32_t>(s1c1) + (static_cast<uint32_t>(s2 * c2) + static_cast<uint32_t>(d.scaledStep));
        const int32_t x = static_cast<int32_t>(sum) >> 8;
        const bool fits = fitsInt16(x);
        const auto product = static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(c1));
        const int32_t outside = highProduct + ((x >> 31) & lowMinusHigh);
        s1c1 = ADPCMDEC_UNPREDICTABLE(fits) ? product : outside;
        s2 = s1;
        s1 = ADPCMDEC_UNPREDICTABLE(fits) ? x : saturatedOutside(x);
        return static_cast<int16_t>(s1);
    };
    for (const uint8_t *end = in + n; in != end; ++in, out += 2) {
        const unsigned byte = *in;
        out[0] = step(msHighCode(byte));
        out[1] = step(msLowCode(byte));
    }
    record.sample1 = static_cast<int16_t>(s1);
    record.sample2 = static_cast<int16_t>(s2);
    record.delta = static_cast<uint16_t>(delta);
}

// n data bytes of each of two mono blocks, their chains side by side as a
// stereo block's two channels are: what two blocks that no lane group takes
// decode with. 32-bit registers do not hold both chains, so there the
// blocks decode one after the other.
inline void msMonoPairInOrder(MSADPCM_ChannelState &firstRecord, MSADPCM_ChannelState &secondRecord,
                              const uint8_t *first, const uint8_t *second, uint32_t n, int16_t *firstOut,
                              int16_t *secondOut) {
    if (!kMsWideSteps || !msStepFolds(firstRecord) || !msStepFolds(secondRecord)) {
        msMonoInOrder(firstRecord, first, n, firstOut);
        msMonoInOrder(secondRecord, second, n, secondOut);
        return;
    }
    MsChain a(firstRecord), b(secondRecord);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned x = first[i], y = second[i];
        firstOut[2 * i] = static_cast<int16_t>(msFoldedStep(a, msHighCode(x)));
        secondOut[2 * i] = static_cast<int16_t>(msFoldedStep(b, msHighCode(y)));
        firstOut[2 * i + 1] = static_cast<int16_t>(msFoldedStep(a, msLowCode(x)));
        secondOut[2 * i + 1] = static_cast<int16_t>(msFoldedStep(b, msLowCode(y)));
    }
    a.to(firstRecord);
    b.to(secondRecord);
}

// n data bytes of a stereo block, a left (high nibble) and a right sample
// each: both channels in one step.
inline void msStereoInOrder(MSADPCM_ChannelState &leftRecord, MSADPCM_ChannelState &rightRecord, const uint8_t *in,
                            uint32_t n, int16_t *out) {
    if (!msStepFolds(leftRecord) || !msStepFolds(rightRecord)) {
        MSADPCM_ChannelState left = leftRecord, right = rightRecord;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(left, byte >> 4);
            out[2 * i + 1] = MSADPCM_DecodeNibble(right, byte & 15u);
        }
        leftRecord = left;
        rightRecord = right;
        return;
    }
    MsChain left(leftRecord), right(rightRecord);
    // The loop's form is the one each register width counts fewer
    // instructions of (aarch64 and x86-64: moving pointers; 32-bit ARM: an
    // index).
    if constexpr (kMsWideSteps) {
        for (const uint8_t *end = in + n; in != end; ++in, out += 2) {
            const unsigned byte = *in;
            out[0] = static_cast<int16_t>(msFoldedStep(left, msHighCode(byte)));
            out[1] = static_cast<int16_t>(msFoldedStep(right, msLowCode(byte)));
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned byte = in[i];
            out[2 * i] = static_cast<int16_t>(msFoldedStep(left, msHighCode(byte)));
            out[2 * i + 1] = static_cast<int16_t>(msFoldedStep(right, msLowCode(byte)));
        }
    }
    left.to(leftRecord);
    right.to(rightRecord);
}

}  // namespace adpcmdec_vorn
