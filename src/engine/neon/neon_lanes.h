// SPDX-License-Identifier: MIT
// Shared pieces of the NEON lane-group drivers (engine/lane_groups.h), for
// the back-end table's rows "neon" and "neon-narrow": eight 16-bit lanes for
// IMA ADPCM; for Microsoft ADPCM, whose prediction sum needs 32 bits, two
// registers of four 32-bit lanes in lockstep (one on 32-bit ARM, and in the
// narrow row). Little-endian only: the lanes take the stream's bytes in
// memory order.
//
// Included by the NEON kernel files right after neon_begin.h, so that these
// helpers compile for NEON where set-up asks the processor for it.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/back_end_builds.h"
#include "engine/lane_groups.h"

#if ADPCMDEC_HAVE_NEON_PATHS
#include <arm_neon.h>

namespace adpcmdec_vorn::neon {

inline constexpr unsigned kLanes = 8;

// Four bytes at `p`, in the low half of a register; the high half is zero.
[[gnu::always_inline]] inline uint8x8_t loadLow4(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return vcreate_u8(w);
}

// Four 32-bit code words, one from each pointer.
[[gnu::always_inline]] inline uint32x4_t loadWords4(const uint8_t *p0, const uint8_t *p1, const uint8_t *p2,
                                                    const uint8_t *p3) {
    uint32_t w[4];
    std::memcpy(&w[0], p0, 4);
    std::memcpy(&w[1], p1, 4);
    std::memcpy(&w[2], p2, 4);
    std::memcpy(&w[3], p3, 4);
    return vld1q_u32(w);
}

// Eight rows of eight bytes (one a lane) to eight columns: column b holds
// byte b of every lane, in lane order.
[[gnu::always_inline]] inline void transposeBytes(uint8x8_t (&r)[8]) {
    const uint8x8x2_t a0 = vtrn_u8(r[0], r[1]), a1 = vtrn_u8(r[2], r[3]);
    const uint8x8x2_t a2 = vtrn_u8(r[4], r[5]), a3 = vtrn_u8(r[6], r[7]);
    const uint16x4x2_t b0 = vtrn_u16(vreinterpret_u16_u8(a0.val[0]), vreinterpret_u16_u8(a1.val[0]));
    const uint16x4x2_t b1 = vtrn_u16(vreinterpret_u16_u8(a0.val[1]), vreinterpret_u16_u8(a1.val[1]));
    const uint16x4x2_t b2 = vtrn_u16(vreinterpret_u16_u8(a2.val[0]), vreinterpret_u16_u8(a3.val[0]));
    const uint16x4x2_t b3 = vtrn_u16(vreinterpret_u16_u8(a2.val[1]), vreinterpret_u16_u8(a3.val[1]));
    const uint32x2x2_t c0 = vtrn_u32(vreinterpret_u32_u16(b0.val[0]), vreinterpret_u32_u16(b2.val[0]));
    const uint32x2x2_t c1 = vtrn_u32(vreinterpret_u32_u16(b1.val[0]), vreinterpret_u32_u16(b3.val[0]));
    const uint32x2x2_t c2 = vtrn_u32(vreinterpret_u32_u16(b0.val[1]), vreinterpret_u32_u16(b2.val[1]));
    const uint32x2x2_t c3 = vtrn_u32(vreinterpret_u32_u16(b1.val[1]), vreinterpret_u32_u16(b3.val[1]));
    r[0] = vreinterpret_u8_u32(c0.val[0]);
    r[1] = vreinterpret_u8_u32(c1.val[0]);
    r[2] = vreinterpret_u8_u32(c2.val[0]);
    r[3] = vreinterpret_u8_u32(c3.val[0]);
    r[4] = vreinterpret_u8_u32(c0.val[1]);
    r[5] = vreinterpret_u8_u32(c1.val[1]);
    r[6] = vreinterpret_u8_u32(c2.val[1]);
    r[7] = vreinterpret_u8_u32(c3.val[1]);
}

// Four steps whose 32-bit elements are the stereo sample pairs of four
// blocks, to four consecutive pairs at each block's output.
[[gnu::always_inline]] inline void storePairSteps(int16x8_t s0, int16x8_t s1, int16x8_t s2, int16x8_t s3, int16_t *o0,
                                                  int16_t *o1, int16_t *o2, int16_t *o3) {
    const uint32x4x2_t t01 = vtrnq_u32(vreinterpretq_u32_s16(s0), vreinterpretq_u32_s16(s1));
    const uint32x4x2_t t23 = vtrnq_u32(vreinterpretq_u32_s16(s2), vreinterpretq_u32_s16(s3));
    vst1q_s16(o0, vreinterpretq_s16_u32(vcombine_u32(vget_low_u32(t01.val[0]), vget_low_u32(t23.val[0]))));
    vst1q_s16(o1, vreinterpretq_s16_u32(vcombine_u32(vget_low_u32(t01.val[1]), vget_low_u32(t23.val[1]))));
    vst1q_s16(o2, vreinterpretq_s16_u32(vcombine_u32(vget_high_u32(t01.val[0]), vget_high_u32(t23.val[0]))));
    vst1q_s16(o3, vreinterpretq_s16_u32(vcombine_u32(vget_high_u32(t01.val[1]), vget_high_u32(t23.val[1]))));
}

}  // namespace adpcmdec_vorn::neon

#endif  // ADPCMDEC_HAVE_NEON_PATHS
