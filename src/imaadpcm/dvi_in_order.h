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

// One channel's state as the in-order steps keep it.
struct DviChain {
    int32_t clamped;  // the index within 0..88
    int32_t index;    // as the record stores it: the last clamped index plus its adjustment
    int32_t sample;

    explicit DviChain(const DviADPCM_ChannelState &ch)
        : clamped(ch.index < 0              ? 0
                  : ch.index > kDviMaxIndex ? kDviMaxIndex
                                            : ch.index),
          index(ch.index),
          sample(ch.sample) {}
    void to(DviADPCM_ChannelState &ch) const { ch = {index, sample}; }

    ADPCMDEC_STEP int16_t step(std::size_t code) {
        const int32_t difference = dviDifferenceAt(clamped, static_cast<unsigned>(code));
        index = clamped + DviADPCM_IndexTable[code];
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
        const int32_t bound = ~(index >> 31) & kDviMaxIndex;
        clamped = ADPCMDEC_UNPREDICTABLE(static_cast<uint32_t>(index) > uint32_t{kDviMaxIndex}) ? bound : index;
#else
        clamped = ADPCMDEC_UNPREDICTABLE(index < 0) ? 0 : index;
        if (ADPCMDEC_RARELY(clamped > kDviMaxIndex)) clamped = kDviMaxIndex;
#endif
        sample = saturateToInt16(sample + difference);
        return static_cast<int16_t>(sample);
    }
};

// n data bytes of a mono block, two samples each, low nibble first.
inline void dviMonoInOrder(DviADPCM_ChannelState &record, const uint8_t *in, uint32_t n, int16_t *out) {
    DviChain c(record);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t byte = in[i];
        out[2 * i] = c.step(byte & 15u);
        out[2 * i + 1] = c.step(byte >> 4u);
    }
    c.to(record);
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
