// SPDX-License-Identifier: MIT
// Microsoft ADPCM data bytes of one block in order, with the channel state
// in registers: what decodes a call that holds no whole block, the rest of
// a block around whole ones, and what the lanes leave of each block. Its
// speed is that of the step's serial chain and, with two chains side by
// side, of its instruction count, so the step is written to keep both low
// (MSADPCM_DecodeNibble, ms_decode_nibble.h, is the plain form and gives the
// same samples).
//
// Rewritings of the step, each exact:
// - The code's step is added before the shift: ((sum >> 8) + e * delta) ==
//   (sum + (e * delta << 8)) >> 8 for the floor shift, as long as neither
//   sum wraps at 32 bits. With |coef1| + |coef2| below 61440 neither can
//   (32768 * 61440 + 8 * 65535 * 256 < 2^31); every built-in pair is far
//   below, and a block with a larger custom pair takes the plain step.
// - With 64-bit registers one multiply gives both products of the delta:
//   delta * (adapt + e * 2^40) holds delta * adapt (below 2^26) in its low
//   32 bits and e * delta * 2^8 from bit 32 on.
// - With 64-bit registers one multiply also gives the prediction (the wide
//   step below), and the serial chain is that multiply, an add and a shift.
// - 32-bit registers: the code's factors are looked up by the code, and
//   mono multiplies the next prediction's sample before saturating it:
//   sat(x) * coef1 is x * coef1 when x fits 16 bits and one of two constants
//   of the block otherwise, chosen after the multiply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Which form of the step runs: the wide step where registers are 64 bits.
inline constexpr bool kMsWideSteps = sizeof(void *) >= 8;

// The largest |coef1| + |coef2| of the folded step (above).
inline constexpr int32_t kMsFoldedCoefLimit = 61440;
static_assert(int64_t{32768} * kMsFoldedCoefLimit + int64_t{8} * 65535 * 256 < (int64_t{1} << 31));

inline bool msStepFolds(const MSADPCM_ChannelState &ch) {
    const int32_t c1 = ch.coef1, c2 = ch.coef2;
    return (c1 < 0 ? -c1 : c1) + (c2 < 0 ? -c2 : c2) < kMsFoldedCoefLimit;
}

// ---- The wide step (64-bit registers) ----
//
// The code's factors are looked up by the whole data byte (the high code's
// at [byte], the low one's at [256 + byte]), which spares taking the byte
// apart.
inline constexpr std::array<int64_t, 512> kMsByteFactors = [] {
    std::array<int64_t, 512> t{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        t[byte] = kMsCodeSteps[byte >> 4].factors;
        t[256 + byte] = kMsCodeSteps[byte & 15u].factors;
    }
    return t;
}();

// The prediction in one multiply: modulo 2^64, sample1 * (coef1 * 2^32 +
// coef2) + sample2 * coef2 * 2^32 is (sample1 * coef1 + sample2 * coef2) *
// 2^32 + sample1 * coef2. Adding the factors' product (delta * adapt below
// bit 32, e * delta * 2^8 from it) and 2^31 - 1 keeps the low half within
// [0, 2^32) (|sample1 * coef2| <= 2^30, delta * adapt < 2^26), so nothing
// borrows from or carries into bit 32: bits 32 to 63 are the folded step's
// 32-bit sum, and the arithmetic shift by 40 is its floor shift by 8. The
// term of sample2 is formed a step ahead, so the chain from one sample to
// the next is one multiply, one add and the shift.
inline constexpr uint64_t kMsLowHalfBias = 0x7FFFFFFFu;
static_assert((uint64_t{1} << 30) + uint64_t{65535} * 768 + kMsLowHalfBias < (uint64_t{1} << 32));
static_assert(kMsLowHalfBias >= (uint64_t{1} << 30));

// One channel's state as the wide step keeps it.
struct MsWideChain {
    uint64_t sample;     // sample1, sign-extended
    uint64_t coefs;      // coef1 * 2^32 + coef2
    uint64_t coef2High;  // coef2 * 2^32
    uint64_t carried;    // sample2 * coef2 * 2^32 + the bias: what the next step adds
    uint64_t delta;

    explicit MsWideChain(const MSADPCM_ChannelState &ch)
        : sample(static_cast<uint64_t>(int64_t{ch.sample1})),
          coefs((static_cast<uint64_t>(int64_t{ch.coef1}) << 32) + static_cast<uint64_t>(int64_t{ch.coef2})),
          coef2High(static_cast<uint64_t>(int64_t{ch.coef2}) << 32),
          carried(static_cast<uint64_t>(int64_t{ch.sample2}) * coef2High + kMsLowHalfBias),
          delta(ch.delta) {}
    // sample2 is the sample written before the last one.
    void to(MSADPCM_ChannelState &ch, int16_t sample2) const {
        ch.sample1 = static_cast<int16_t>(sample);
        ch.sample2 = sample2;
        ch.delta = static_cast<uint16_t>(delta);
    }
};

// The delta after a code from delta * adapt (below 2^26): the floor of 16
// comes before the cut to 16 bits (a product that reaches 65536 << 8 stores
// 0). The floor tests the product (product >> 8 < 16 exactly when product <
// 4096) beside the shift, and only a product of 2^24 or more (a delta
// beyond 21845, which real streams do not reach) needs the cut, so the
// chain from one delta to the next is the multiply, the shift and a
// conditional move. On x86-64 the floor is written as the conditional move
// it must be: compilers turn the select into a branch for some loops, and
// in quiet passages the floor comes and goes with the data.
ADPCMDEC_STEP inline uint64_t msNextDelta(uint32_t product) {
    uint64_t next = product >> 8;
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    __asm__("cmpl $4096, %k[product]\n\tcmovb %[floor], %[next]"
            : [next] "+r"(next)
            : [product] "r"(product), [floor] "r"(uint64_t{16})
            : "cc");
#else
    next = ADPCMDEC_UNPREDICTABLE(product >= 4096u) ? next : 16u;
#endif
    if (ADPCMDEC_RARELY(product >= (1u << 24))) {
        ADPCMDEC_OPAQUE(next);
        next &= 0xFFFFu;
    }
    return next;
}

// The wide step of one channel: returns the new sample. A sample beyond
// 16 bits (clipping, rare in real streams) takes a branch.
ADPCMDEC_STEP inline int16_t msWideStep(MsWideChain &c, int64_t factors) {
    const uint64_t both = c.delta * static_cast<uint64_t>(factors);
    c.delta = msNextDelta(static_cast<uint32_t>(both));
    uint64_t addend = both + c.carried;
    ADPCMDEC_OPAQUE(addend);
    auto x = static_cast<int64_t>(c.sample * c.coefs + addend) >> 40;
    if (ADPCMDEC_RARELY(static_cast<uint64_t>(x + 32768) > 0xFFFFu)) {
        ADPCMDEC_OPAQUE(x);
        x = (x >> 63) ^ 0x7FFF;
    }
    c.carried = c.sample * c.coef2High + kMsLowHalfBias;
    c.sample = static_cast<uint64_t>(x);
    return static_cast<int16_t>(x);
}

// Two chains side by side (two mono blocks, and stereo where the assembly
// loop below is not built) are bound by the work of a step rather than by
// its chain, and by the registers that hold both states: each keeps its two
// samples in one register, sample2 * 2^32 + sample1, which multiplies by
// coef1 * 2^32 + coef2 to the same sum.
struct MsPackedChain {
    uint64_t samples;  // sample2 * 2^32 + sample1, as a signed 64-bit number
    uint64_t coefs;    // coef1 * 2^32 + coef2
    uint64_t delta;

    explicit MsPackedChain(const MSADPCM_ChannelState &ch)
        : samples((static_cast<uint64_t>(int64_t{ch.sample2}) << 32) + static_cast<uint64_t>(int64_t{ch.sample1})),
          coefs((static_cast<uint64_t>(int64_t{ch.coef1}) << 32) + static_cast<uint64_t>(int64_t{ch.coef2})),
          delta(ch.delta) {}
    // sample2 is the sample written before the last one.
    void to(MSADPCM_ChannelState &ch, int16_t sample2) const {
        ch.sample1 = static_cast<int16_t>(samples);
        ch.sample2 = sample2;
        ch.delta = static_cast<uint16_t>(delta);
    }
};

ADPCMDEC_STEP inline int16_t msPackedStep(MsPackedChain &c, int64_t factors) {
    const uint64_t both = c.delta * static_cast<uint64_t>(factors);
    c.delta = msNextDelta(static_cast<uint32_t>(both));
    auto x = static_cast<int64_t>(c.samples * c.coefs + both + kMsLowHalfBias) >> 40;
    if (ADPCMDEC_RARELY(static_cast<uint64_t>(x + 32768) > 0xFFFFu)) {
        ADPCMDEC_OPAQUE(x);
        x = (x >> 63) ^ 0x7FFF;
    }
    c.samples = (c.samples << 32) + static_cast<uint64_t>(x);
    return static_cast<int16_t>(x);
}

// ---- The stereo run in x86-64 assembly ----
//
// Two chains side by side are bound by the work of a step, not by their
// chains, and compilers spill their state to the stack and reload it in
// the loop. This loop keeps every value in a register and each step at 15
// instructions a channel:
// - coef1 alone fills the upper half of its multiplier (coef1 * 2^32), so
//   that sample1's product has a zero lower half, as sample2 * coef2 * 2^32
//   has; the lower half of the sum is then delta * adapt alone (below
//   2^26), nothing borrows from bit 32 and no bias is needed.
// - The delta's floor compares the product itself and moves 4096 into it
//   before the shift (max(p, 4096) >> 8 == max(p >> 8, 16)); the compare
//   comes before the add that uses the product, which sets no flags (lea).
// - A sample beyond 16 bits or a product of 2^24 or more (whose delta needs
//   the cut to 16 bits) takes one branch for both channels, out of line,
//   whose fixing leaves a value that needs none as it is.
// - Two data bytes a pass, the product of sample2 alternating between two
//   registers, so that nothing is copied back; a run of an odd length
//   starts with the second half.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define ADPCMDEC_MS_STEREO_ASM 1

inline constexpr uint32_t kMsFloorProduct = 4096;  // 16 << 8

// n (at least 1) data bytes of a stereo block whose pairs fold.
inline void msStereoAsmRun(MSADPCM_ChannelState &leftRecord, MSADPCM_ChannelState &rightRecord, const uint8_t *in,
                           uint32_t n, int16_t *out) {
    const int16_t leftBefore = leftRecord.sample1, rightBefore = rightRecord.sample1;
    auto high = [](int16_t coef) { return static_cast<uint64_t>(int64_t{coef}) << 32; };
    const uint64_t c1L = high(leftRecord.coef1), c2L = high(leftRecord.coef2);
    const uint64_t c1R = high(rightRecord.coef1), c2R = high(rightRecord.coef2);
    uint64_t sL = static_cast<uint64_t>(int64_t{leftRecord.sample1});
    uint64_t sR = static_cast<uint64_t>(int64_t{rightRecord.sample1});
    // sample2 * coef2 * 2^32: in pL/pR before the first half of a pass, in
    // qL/qR before the second.
    uint64_t pL = static_cast<uint64_t>(int64_t{leftRecord.sample2}) * c2L;
    uint64_t pR = static_cast<uint64_t>(int64_t{rightRecord.sample2}) * c2R;
    uint64_t qL = pL, qR = pR;
    uint64_t dL = leftRecord.delta, dR = rightRecord.delta;
    const uint8_t *const inEnd = in + n;
    int16_t *const outEnd = out + 2 * std::size_t{n};
    const uint32_t odd = n & 1u;
    auto i = -static_cast<int64_t>(n + odd);  // byte i (first half) and i + 1 (second) of a pass, from inEnd
    uint64_t byte;
    // One half of a pass: byte B (a displacement from inEnd + i), the
    // product of sample2 in P, scratch in Q (which then holds the next
    // step's product); FIX is the out-of-line fixing.
    // clang-format off
#define ADPCMDEC_MS_STEREO_HALF(B, P, Q, FIX)                                   \
    "movzbl " B "(%[inEnd],%[i]), %k[byte]\n\t"                                 \
    "movq %[sL], %[" Q "L]\n\t"                                                 \
    "movq %[sR], %[" Q "R]\n\t"                                                 \
    "imulq %[c1L], %[sL]\n\t"                                                   \
    "imulq %[c1R], %[sR]\n\t"                                                   \
    "imulq (%[factors],%[byte],8), %[dL]\n\t"                                   \
    "imulq 2048(%[factors],%[byte],8), %[dR]\n\t"                               \
    "cmpl $4096, %k[dL]\n\t"                                                    \
    "leaq (%[dL],%[" P "L]), %[" P "L]\n\t"                                     \
    "cmovbl %[floor], %k[dL]\n\t"                                               \
    "cmpl $4096, %k[dR]\n\t"                                                    \
    "leaq (%[dR],%[" P "R]), %[" P "R]\n\t"                                     \
    "cmovbl %[floor], %k[dR]\n\t"                                               \
    "addq %[" P "L], %[sL]\n\t"                                                 \
    "addq %[" P "R], %[sR]\n\t"                                                 \
    "shrl $8, %k[dL]\n\t"                                                       \
    "shrl $8, %k[dR]\n\t"                                                       \
    "sarq $40, %[sL]\n\t"                                                       \
    "sarq $40, %[sR]\n\t"                                                       \
    "imulq %[c2L], %[" Q "L]\n\t"                                               \
    "imulq %[c2R], %[" Q "R]\n\t"                                               \
    "leaq 0x8000(%[sL]), %[" P "L]\n\t"                                         \
    "leaq 0x8000(%[sR]), %[" P "R]\n\t"                                         \
    "orq %[dL], %[" P "L]\n\t"                                                  \
    "orq %[dR], %[" P "R]\n\t"                                                  \
    "orq %[" P "L], %[" P "R]\n\t"                                              \
    "cmpq $0xFFFF, %[" P "R]\n\t"                                               \
    "ja " FIX "f\n"
    // The fixing of channel C, with scratch in S: cut the delta to 16 bits,
    // and saturate a sample beyond them.
#define ADPCMDEC_MS_STEREO_FIX(C, S, DONE)                                      \
    "movzwl %w[d" C "], %k[d" C "]\n\t"                                         \
    "leaq 0x8000(%[s" C "]), %[" S C "]\n\t"                                    \
    "cmpq $0xFFFF, %[" S C "]\n\t"                                              \
    "jbe " DONE "f\n\t"                                                         \
    "sarq $63, %[s" C "]\n\t"                                                   \
    "xorq $0x7FFF, %[s" C "]\n"                                                 \
    DONE ":\n\t"
    __asm__ volatile(
        "testl $1, %[odd]\n\t"
        "jnz 6f\n"
        "1:\n\t"
        ADPCMDEC_MS_STEREO_HALF("", "p", "q", "3")
        "2:\n\t"
        "movw %w[sL], (%[outEnd],%[i],4)\n\t"
        "movw %w[sR], 2(%[outEnd],%[i],4)\n"
        "6:\n\t"
        ADPCMDEC_MS_STEREO_HALF("1", "q", "p", "4")
        "5:\n\t"
        "movw %w[sL], 4(%[outEnd],%[i],4)\n\t"
        "movw %w[sR], 6(%[outEnd],%[i],4)\n\t"
        "addq $2, %[i]\n\t"
        "jnz 1b\n\t"
        "jmp 9f\n"
        "3:\n\t"
        ADPCMDEC_MS_STEREO_FIX("L", "p", "7")
        ADPCMDEC_MS_STEREO_FIX("R", "p", "8")
        "jmp 2b\n"
        "4:\n\t"
        ADPCMDEC_MS_STEREO_FIX("L", "q", "7")
        ADPCMDEC_MS_STEREO_FIX("R", "q", "8")
        "jmp 5b\n"
        "9:\n"
        : [sL] "+r"(sL), [sR] "+r"(sR), [pL] "+r"(pL), [pR] "+r"(pR), [qL] "+r"(qL), [qR] "+r"(qR),
          [dL] "+r"(dL), [dR] "+r"(dR), [i] "+r"(i), [byte] "=&r"(byte)
        : [inEnd] "r"(inEnd), [outEnd] "r"(outEnd), [factors] "r"(kMsByteFactors.data()),
          [floor] "m"(kMsFloorProduct), [odd] "m"(odd),
          [c1L] "m"(c1L), [c2L] "m"(c2L), [c1R] "m"(c1R), [c2R] "m"(c2R)
        : "cc", "memory");
#undef ADPCMDEC_MS_STEREO_HALF
#undef ADPCMDEC_MS_STEREO_FIX
    // clang-format on
    // Before the last step each channel's sample1 is the one written a
    // byte before, or the record's in a run of one byte.
    leftRecord.sample1 = static_cast<int16_t>(sL);
    leftRecord.sample2 = n > 1 ? outEnd[-4] : leftBefore;
    leftRecord.delta = static_cast<uint16_t>(dL);
    rightRecord.sample1 = static_cast<int16_t>(sR);
    rightRecord.sample2 = n > 1 ? outEnd[-3] : rightBefore;
    rightRecord.delta = static_cast<uint16_t>(dR);
}
#else
#define ADPCMDEC_MS_STEREO_ASM 0
#endif

// ---- The 32-bit step ----

// e * delta * 256 and the delta that follows the code (as msNextDelta).
struct MsDeltaStep {
    int32_t scaledStep;
    uint32_t nextDelta;
};

ADPCMDEC_STEP inline MsDeltaStep msDeltaStep(uint32_t delta, unsigned code) {
    const MsCodeStep &c = kMsCodeSteps[code];
    const uint32_t product = delta * c.adapt;
    const auto scaledStep =
        static_cast<int32_t>(static_cast<uint32_t>(c.signedCode * static_cast<int32_t>(delta)) << 8);
    const uint32_t cut = static_cast<uint16_t>(product >> 8);
    return {scaledStep, ADPCMDEC_UNPREDICTABLE(product >= 4096u) ? cut : 16u};
}

// The saturated value of an unsaturated sample x.
ADPCMDEC_STEP inline bool fitsInt16(int32_t x) { return static_cast<uint32_t>(x) + 32768u <= 0xFFFFu; }
ADPCMDEC_STEP inline int32_t saturatedOutside(int32_t x) { return (x >> 31) ^ 0x7FFF; }

// One channel's state as the 32-bit folded step keeps it.
struct MsChain {
    int32_t sample1, sample2, coef1, coef2;
    uint32_t delta;

    explicit MsChain(const MSADPCM_ChannelState &ch)
        : sample1(ch.sample1), sample2(ch.sample2), coef1(ch.coef1), coef2(ch.coef2), delta(ch.delta) {}
    void to(MSADPCM_ChannelState &ch) const {
        ch.sample1 = static_cast<int16_t>(sample1);
        ch.sample2 = static_cast<int16_t>(sample2);
        ch.delta = static_cast<uint16_t>(delta);
    }
};

// The 32-bit folded step of a stereo channel: returns the new sample.
ADPCMDEC_STEP inline int32_t msFoldedStep(MsChain &c, unsigned code) {
    const MsDeltaStep d = msDeltaStep(c.delta, code);
    const uint32_t sum = static_cast<uint32_t>(c.sample1 * c.coef1) +
                         (static_cast<uint32_t>(c.sample2 * c.coef2) + static_cast<uint32_t>(d.scaledStep));
    const int32_t x = static_cast<int32_t>(sum) >> 8;
    const int32_t s = ADPCMDEC_UNPREDICTABLE(fitsInt16(x)) ? x : saturatedOutside(x);
    c.delta = d.nextDelta;
    c.sample2 = c.sample1;
    c.sample1 = s;
    return s;
}

// The 32-bit mono step's one chain, with the next prediction's sample
// multiplied before it is saturated (above).
inline void msMonoFolded(MSADPCM_ChannelState &record, const uint8_t *in, uint32_t n, int16_t *out) {
    const MsChain start(record);
    const int32_t c1 = start.coef1, c2 = start.coef2;
    // sat(x) * coef1 for the x beyond either end.
    const int32_t highProduct = 32767 * c1, lowMinusHigh = -32768 * c1 - highProduct;
    int32_t s1c1 = start.sample1 * c1;  // the next step's sample1 * coef1
    int32_t s2 = start.sample2, s1 = start.sample1;
    uint32_t delta = start.delta;
    auto step = [&](unsigned code) {
        const MsDeltaStep d = msDeltaStep(delta, code);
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
        out[0] = step(byte >> 4);
        out[1] = step(byte & 15u);
    }
    record.sample1 = static_cast<int16_t>(s1);
    record.sample2 = static_cast<int16_t>(s2);
    record.delta = static_cast<uint16_t>(delta);
}

// ---- The runs ----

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
    if constexpr (!kMsWideSteps) {
        msMonoFolded(record, in, n, out);
    } else if (n != 0) {
        MsWideChain c(record);
        for (const uint8_t *end = in + n; in != end; ++in, out += 2) {
            const unsigned byte = *in;
            out[0] = msWideStep(c, kMsByteFactors[byte]);
            out[1] = msWideStep(c, kMsByteFactors[256 + byte]);
        }
        c.to(record, out[-2]);
    }
}

// n data bytes of each of two mono blocks, their chains side by side as a
// stereo block's two channels are: what two blocks that no lane group takes
// decode with. 32-bit registers do not hold both chains, so there the
// blocks decode one after the other.
inline void msMonoPairInOrder(MSADPCM_ChannelState &firstRecord, MSADPCM_ChannelState &secondRecord,
                              const uint8_t *first, const uint8_t *second, uint32_t n, int16_t *firstOut,
                              int16_t *secondOut) {
    if (!kMsWideSteps || n == 0 || !msStepFolds(firstRecord) || !msStepFolds(secondRecord)) {
        msMonoInOrder(firstRecord, first, n, firstOut);
        msMonoInOrder(secondRecord, second, n, secondOut);
        return;
    }
    MsPackedChain a(firstRecord), b(secondRecord);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned x = first[i], y = second[i];
        firstOut[2 * i] = msPackedStep(a, kMsByteFactors[x]);
        secondOut[2 * i] = msPackedStep(b, kMsByteFactors[y]);
        firstOut[2 * i + 1] = msPackedStep(a, kMsByteFactors[256 + x]);
        secondOut[2 * i + 1] = msPackedStep(b, kMsByteFactors[256 + y]);
    }
    a.to(firstRecord, firstOut[2 * n - 2]);
    b.to(secondRecord, secondOut[2 * n - 2]);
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
#if ADPCMDEC_MS_STEREO_ASM
    if (n != 0) msStereoAsmRun(leftRecord, rightRecord, in, n, out);
#else
    if constexpr (kMsWideSteps) {
        if (n == 0) return;
        // Before the last step each channel's sample1 is the one written a
        // byte before, or the record's in a run of one byte.
        const int16_t leftBefore = leftRecord.sample1, rightBefore = rightRecord.sample1;
        MsPackedChain left(leftRecord), right(rightRecord);
        for (const uint8_t *end = in + n; in != end; ++in, out += 2) {
            const unsigned byte = *in;
            out[0] = msPackedStep(left, kMsByteFactors[byte]);
            out[1] = msPackedStep(right, kMsByteFactors[256 + byte]);
        }
        left.to(leftRecord, n > 1 ? out[-4] : leftBefore);
        right.to(rightRecord, n > 1 ? out[-3] : rightBefore);
    } else {
        MsChain left(leftRecord), right(rightRecord);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned byte = in[i];
            out[2 * i] = static_cast<int16_t>(msFoldedStep(left, byte >> 4));
            out[2 * i + 1] = static_cast<int16_t>(msFoldedStep(right, byte & 15u));
        }
        left.to(leftRecord);
        right.to(rightRecord);
    }
#endif
}

}  // namespace adpcmdec_vorn
