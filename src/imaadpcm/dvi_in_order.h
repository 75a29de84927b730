// SPDX-License-Identifier: MIT
// IMA ADPCM data of one block in order, with the channel state in
// registers: what decodes a call that holds no whole block, the rest of a
// block around whole ones, and what the lanes leave of each block.
//
// The step's serial chain runs through the step index: clamp it, add the
// code's adjustment. Here the index is kept clamped, so that the chain is
// the add and the clamp of its result, and the difference the code adds is
// looked up beside it. Both ends of the clamp are one unsigned compare and
// one conditional move, the bound it moves in (0 below, 88 above) taken
// from the sign beside the compare: four cycles a step where a compare and
// a move per end took five (1.35 to 1.4 times the speed on ffmpeg's
// streams, AMD Zen 5). ARM's conditional instructions make the bound
// itself conditional there, two instructions more a sample than a move
// per end (counted under qemu), so other processors keep that form. The
// samples are those of DviADPCM_DecodeNibble
// (dvi_decode_nibble.h): clamping the stored index at its next use and
// clamping it at once select the same steps.
//
// The index is kept times 16, pointer-sized: the row of DviADPCM_DiffTable,
// to which the code adds its column with no shift or widening on the way;
// with the output written through an advancing pointer, mono decoding runs
// 1.13 to 1.24 times and stereo 1.35 to 1.37 times as fast as with the
// index itself (AMD Zen 5). The compact build, which looks up steps rather
// than differences, keeps the index itself. Two whole mono blocks decode
// side by side, two chains in one loop (1.11 to 1.15 times one block after
// the other).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/branch_hints.h"
#include "engine/channel_states.h"
#include "engine/compact_build.h"
#include "engine/saturate.h"
#include "imaadpcm/dvi_decode_nibble.h"
#include "imaadpcm/dvi_tables.h"

namespace adpcmdec_vorn {

// The index adjustment by code, times kDviRowScale: the step keeps the
// index times 16, the row of DviADPCM_DiffTable, so that the row plus the
// code is the difference's entry with no shift or widening on the way (the
// compact build, which has no such table, keeps the index itself).
inline constexpr std::array<std::ptrdiff_t, 16> kDviRowAdjustments = [] {
    std::array<std::ptrdiff_t, 16> t{};
    for (std::size_t c = 0; c < 16; ++c) t[c] = kDviRowScale * std::ptrdiff_t{DviADPCM_IndexTable[c]};
    return t;
}();

// One channel's state as the in-order steps keep it.
struct DviChain {
    std::ptrdiff_t row;   // kDviRowScale times the index within 0..88
    std::ptrdiff_t next;  // the same of the index as the record stores it: the last row plus its adjustment
    int32_t sample;

    explicit DviChain(const DviADPCM_ChannelState &ch)
        : row(kDviRowScale * std::ptrdiff_t{ch.index < 0              ? 0
                                            : ch.index > kDviMaxIndex ? kDviMaxIndex
                                                                      : ch.index}),
          next(kDviRowScale * std::ptrdiff_t{ch.index}),
          sample(ch.sample) {}
    void to(DviADPCM_ChannelState &ch) const { ch = {static_cast<int32_t>(next / kDviRowScale), sample}; }

    ADPCMDEC_STEP int16_t step(std::size_t code) {
        constexpr std::ptrdiff_t kTop = kDviRowScale * kDviMaxIndex;
        const int32_t difference = dviDifferenceInRow(row, static_cast<unsigned>(code));
#if ADPCMDEC_COMPACT
        next = row + DviADPCM_IndexTable[code];  // no second table
#else
        next = row + kDviRowAdjustments[code];
#endif
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
        const std::ptrdiff_t bound = ~(next >> (8 * sizeof next - 1)) & kTop;
        row = ADPCMDEC_UNPREDICTABLE(static_cast<std::size_t>(next) > std::size_t{kTop}) ? bound : next;
#else
        row = ADPCMDEC_UNPREDICTABLE(next < 0) ? 0 : next;
        if (ADPCMDEC_RARELY(row > kTop)) row = kTop;
#endif
        sample = saturateToInt16(sample + difference);
        return static_cast<int16_t>(sample);
    }
};

// n data bytes of a mono block, two samples each, low nibble first.
inline void dviMonoInOrder(DviADPCM_ChannelState &record, const uint8_t *in, uint32_t n, int16_t *out) {
    DviChain c(record);
    for (const uint8_t *const end = in + n; in != end; ++in, out += 2) {
        const uint8_t byte = *in;
        out[0] = c.step(byte & 15u);
        out[1] = c.step(byte >> 4u);
    }
    c.to(record);
}

// n data bytes of each of two mono blocks, their chains side by side.
inline void dviMonoPairInOrder(DviADPCM_ChannelState &firstRecord, DviADPCM_ChannelState &secondRecord,
                               const uint8_t *first, const uint8_t *second, uint32_t n, int16_t *firstOut,
                               int16_t *secondOut) {
    DviChain a(firstRecord), b(secondRecord);
    for (uint32_t i = 0; i < n; ++i, firstOut += 2, secondOut += 2) {
        const uint8_t x = first[i], y = second[i];
        firstOut[0] = a.step(x & 15u);
        secondOut[0] = b.step(y & 15u);
        firstOut[1] = a.step(x >> 4u);
        secondOut[1] = b.step(y >> 4u);
    }
    a.to(firstRecord);
    b.to(secondRecord);
}

// n stereo units (four bytes of left codes, then four of right, low nibble
// first), sixteen interleaved samples each: both channels in one step.
inline void dviStereoInOrder(DviADPCM_ChannelState &leftRecord, DviADPCM_ChannelState &rightRecord, const uint8_t *in,
                             uint32_t n, int16_t *out) {
    DviChain left(leftRecord), right(rightRecord);
    for (uint32_t u = 0; u < n; ++u, in += 8, out += 16) {
        // The unit read whole before its samples are written: decoding in
        // place, they overwrite the unit's own last bytes.
        uint8_t unit[8];
        std::memcpy(unit, in, sizeof unit);
        ADPCMDEC_UNROLL_UNIT
        for (unsigned b = 0; b < 4; ++b) {
            const uint8_t l = unit[b], r = unit[4 + b];
            out[4 * b] = left.step(l & 15u);
            out[4 * b + 1] = right.step(r & 15u);
            out[4 * b + 2] = left.step(l >> 4u);
            out[4 * b + 3] = right.step(r >> 4u);
        }
    }
    left.to(leftRecord);
    right.to(rightRecord);
}

}  // namespace adpcmdec_vorn
