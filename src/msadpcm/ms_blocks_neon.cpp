// SPDX-License-Identifier: MIT
// Microsoft ADPCM in NEON lanes (engine/neon/neon_lanes.h): groups of four
// 32-bit lanes, on aarch64 two of them in lockstep where a call has the
// blocks, so that two independent serial chains overlap.
// The prediction sum is formed by a widening multiply and multiply-add of
// the 16-bit samples and coefficients, which wraps at 32 bits as the scalar
// step does; the narrowing that saturates gives the new 16-bit sample.
#include <array>

#include "engine/lane_groups.h"
#include "msadpcm/ms_layouts.h"
#include "msadpcm/ms_tables.h"
// Every other header comes first: what follows compiles for NEON,
#include "engine/neon/neon_begin.h"
// these helpers too.
#include "engine/neon/neon_lanes.h"

#if ADPCMDEC_HAVE_NEON_PATHS

namespace adpcmdec_vorn {
namespace neon {
namespace {

constexpr unsigned kGroupLanes = 4;

// The adaptation table for a byte table lookup by the signed code e
// (-8..7): byte e + 8 holds the low byte of the entry for code e & 15, byte
// e + 24 its high byte. A lane's index bytes are e + 8, e + 24 and two
// out-of-range bytes, so the lookup yields the entry zero-extended to 32 bits.
constexpr std::array<uint8_t, 32> adaptBytes() {
    std::array<uint8_t, 32> t{};
    for (unsigned p = 0; p < 16; ++p) {
        const auto entry = static_cast<uint16_t>(MSADPCM_AdaptTable[p ^ 8u]);
        t[p] = static_cast<uint8_t>(entry & 0xFFu);
        t[16 + p] = static_cast<uint8_t>(entry >> 8);
    }
    return t;
}
constexpr std::array<uint8_t, 32> kAdaptBytes = adaptBytes();
// e * 0x0101 plus this is, byte by byte: e + 8, e + 24, 0xFF, 0xFF.
constexpr int32_t kAdaptIndexBase = -0x10000 + 0x1808;

struct AdaptTable {
#if defined(__aarch64__)
    uint8x16x2_t bytes;
#else
    uint8x8x4_t bytes;
#endif
};

inline AdaptTable loadAdaptTable() {
    AdaptTable t;
#if defined(__aarch64__)
    t.bytes.val[0] = vld1q_u8(kAdaptBytes.data());
    t.bytes.val[1] = vld1q_u8(kAdaptBytes.data() + 16);
#else
    for (unsigned k = 0; k < 4; ++k) t.bytes.val[k] = vld1_u8(kAdaptBytes.data() + 8 * k);
#endif
    return t;
}

[[gnu::always_inline]] inline uint32x4_t lookupAdapt(const AdaptTable &t, int32x4_t code) {
    const uint8x16_t index = vreinterpretq_u8_s32(vmlaq_n_s32(vdupq_n_s32(kAdaptIndexBase), code, 0x0101));
#if defined(__aarch64__)
    return vreinterpretq_u32_u8(vqtbl2q_u8(t.bytes, index));
#else
    return vreinterpretq_u32_u8(
        vcombine_u8(vtbl4_u8(t.bytes, vget_low_u8(index)), vtbl4_u8(t.bytes, vget_high_u8(index))));
#endif
}

struct MsGroupRegisters {
    int16x4_t sample1, sample2, coef1, coef2;
    uint32x4_t delta;  // 0..65535
};

template <unsigned kGroups>
struct MsRegisters {
    MsGroupRegisters g[kGroups];
};

// MSADPCM_DecodeNibble in four lanes; `code` holds the signed code, -8..7.
[[gnu::always_inline]] inline int16x4_t msStep(MsGroupRegisters &v, const AdaptTable &t, int32x4_t code) {
    const int32x4_t sum = vmlal_s16(vmull_s16(v.sample1, v.coef1), v.sample2, v.coef2);
    // The arithmetic shift rounds toward minus infinity; the product of the
    // code and delta (at most 8 * 65535) cannot overflow the addition.
    const int32x4_t wide = vmlaq_s32(vshrq_n_s32(sum, 8), code, vreinterpretq_s32_u32(v.delta));
    const int16x4_t sample = vqmovn_s32(wide);
    v.sample2 = v.sample1;
    v.sample1 = sample;
    // The floor of 16 before the cut to 16 bits.
    const uint32x4_t next = vshrq_n_u32(vmulq_u32(v.delta, lookupAdapt(t, code)), 8);
    v.delta = vandq_u32(vmaxq_u32(next, vdupq_n_u32(16)), vdupq_n_u32(0xFFFF));
    return sample;
}

// The 4-bit code at bit `shift` of each lane's word, as a signed number.
template <int shift>
[[gnu::always_inline]] inline int32x4_t signedCode(uint32x4_t words) {
    return vshrq_n_s32(vshlq_n_s32(vreinterpretq_s32_u32(words), 28 - shift), 28);
}

template <unsigned kGroups, unsigned kLanes = kGroups *kGroupLanes>
inline MsRegisters<kGroups> loadRegisters(const MSADPCM_ChannelState (&ch)[kLanes]) {
    int16_t s1[kLanes], s2[kLanes], c1[kLanes], c2[kLanes];
    uint32_t delta[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        s1[lane] = ch[lane].sample1;
        s2[lane] = ch[lane].sample2;
        c1[lane] = ch[lane].coef1;
        c2[lane] = ch[lane].coef2;
        delta[lane] = ch[lane].delta;
    }
    MsRegisters<kGroups> v;
    for (unsigned g = 0; g < kGroups; ++g) {
        const unsigned at = g * kGroupLanes;
        v.g[g] = {vld1_s16(s1 + at), vld1_s16(s2 + at), vld1_s16(c1 + at), vld1_s16(c2 + at), vld1q_u32(delta + at)};
    }
    return v;
}

// Back into the records; the coefficients do not change within a block.
template <unsigned kGroups, unsigned kLanes>
inline void storeRegisters(const MsRegisters<kGroups> &v, MSADPCM_ChannelState (&ch)[kLanes]) {
    int16_t s1[kLanes], s2[kLanes];
    uint32_t delta[kLanes];
    for (unsigned g = 0; g < kGroups; ++g) {
        const unsigned at = g * kGroupLanes;
        vst1_s16(s1 + at, v.g[g].sample1);
        vst1_s16(s2 + at, v.g[g].sample2);
        vst1q_u32(delta + at, v.g[g].delta);
    }
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        ch[lane].sample1 = s1[lane];
        ch[lane].sample2 = s2[lane];
        ch[lane].delta = static_cast<uint16_t>(delta[lane]);
    }
}

// The code words of the lanes of both groups.
template <unsigned kGroups>
[[gnu::always_inline]] inline void loadGroupWords(const uint8_t *const *p, uint32_t offset, uint32x4_t (&w)[kGroups]) {
    for (unsigned g = 0; g < kGroups; ++g) {
        const unsigned at = g * kGroupLanes;
        w[g] = loadWords4(p[at] + offset, p[at + 1] + offset, p[at + 2] + offset, p[at + 3] + offset);
    }
}

// One step of both groups for the code at bit `shift`.
template <int shift, unsigned kGroups>
[[gnu::always_inline]] inline void stepGroups(MsRegisters<kGroups> &v, const AdaptTable &t,
                                              const uint32x4_t (&w)[kGroups], int16x4_t (&s)[kGroups]) {
    for (unsigned g = 0; g < kGroups; ++g) s[g] = msStep(v.g[g], t, signedCode<shift>(w[g]));
}

// Four steps of four mono lanes to four consecutive samples of each, by a
// transpose of 16-bit, then 32-bit elements. (GCC spills the register tuple
// of vst4_lane.)
[[gnu::always_inline]] inline void storeMonoSteps(int16x4_t s0, int16x4_t s1, int16x4_t s2, int16x4_t s3,
                                                  int16_t *const *o) {
    const int16x4x2_t t01 = vtrn_s16(s0, s1), t23 = vtrn_s16(s2, s3);
    const int32x2x2_t even = vtrn_s32(vreinterpret_s32_s16(t01.val[0]), vreinterpret_s32_s16(t23.val[0]));
    const int32x2x2_t odd = vtrn_s32(vreinterpret_s32_s16(t01.val[1]), vreinterpret_s32_s16(t23.val[1]));
    vst1_s16(o[0], vreinterpret_s16_s32(even.val[0]));
    vst1_s16(o[1], vreinterpret_s16_s32(odd.val[0]));
    vst1_s16(o[2], vreinterpret_s16_s32(even.val[1]));
    vst1_s16(o[3], vreinterpret_s16_s32(odd.val[1]));
}

}  // namespace

template <class Layout, unsigned kGroups>
struct MsDriver;

template <unsigned kGroups>
struct MsDriver<MsMonoLayout, kGroups> {
    using Layout = MsMonoLayout;
    static constexpr unsigned kLanes = kGroups * kGroupLanes;

    static void run(MSADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes]) {
        // Local copies stay in registers; the caller's array would be
        // written back after every store of samples.
        int16_t *out[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) out[lane] = to[lane];
        const AdaptTable t = loadAdaptTable();
        MsRegisters<kGroups> v = loadRegisters<kGroups>(ch);
        const uint8_t *p[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) p[lane] = in + lo.at[lane];
        for (uint32_t w = 0; w < words; ++w) {
            uint32x4_t word[kGroups];
            loadGroupWords(p, 4 * w, word);
            // High nibble of each byte first.
            int16x4_t s[8][kGroups];
            stepGroups<4>(v, t, word, s[0]);
            stepGroups<0>(v, t, word, s[1]);
            stepGroups<12>(v, t, word, s[2]);
            stepGroups<8>(v, t, word, s[3]);
            stepGroups<20>(v, t, word, s[4]);
            stepGroups<16>(v, t, word, s[5]);
            stepGroups<28>(v, t, word, s[6]);
            stepGroups<24>(v, t, word, s[7]);
            for (unsigned g = 0; g < kGroups; ++g) {
                int16_t *const *o = out + g * kGroupLanes;
                storeMonoSteps(s[0][g], s[1][g], s[2][g], s[3][g], o);
                int16_t *const later[4] = {o[0] + 4, o[1] + 4, o[2] + 4, o[3] + 4};
                storeMonoSteps(s[4][g], s[5][g], s[6][g], s[7][g], later);
            }
            for (auto &o : out) o += 8;
        }
        storeRegisters(v, ch);
    }
};

// A group is two blocks: left, right, left, right. Both lanes of a block
// read the same bytes; the right lane's word moves up four bits, so that
// its code (bits 0-3 of each byte) sits where the left one does (4-7).
template <unsigned kGroups>
struct MsDriver<MsStereoLayout, kGroups> {
    using Layout = MsStereoLayout;
    static constexpr unsigned kLanes = kGroups * kGroupLanes;

    static void run(MSADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes / 2]) {
        int16_t *out[kLanes / 2];
        for (unsigned k = 0; k < kLanes / 2; ++k) out[k] = to[k];
        const AdaptTable t = loadAdaptTable();
        MsRegisters<kGroups> v = loadRegisters<kGroups>(ch);
        const uint8_t *p[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) p[lane] = in + lo.at[lane];
        const int32_t rightUp[4] = {0, 4, 0, 4};
        const int32x4_t align = vld1q_s32(rightUp);
        for (uint32_t w = 0; w < words; ++w) {
            uint32x4_t word[kGroups];
            loadGroupWords(p, 4 * w, word);
            for (auto &x : word) x = vshlq_u32(x, align);
            int16x4_t s[4][kGroups];
            stepGroups<4>(v, t, word, s[0]);
            stepGroups<12>(v, t, word, s[1]);
            stepGroups<20>(v, t, word, s[2]);
            stepGroups<28>(v, t, word, s[3]);
            for (unsigned g = 0; g < kGroups; ++g) {
                // Each left-right pair is one 32-bit element.
                const uint32x2x2_t t01 = vtrn_u32(vreinterpret_u32_s16(s[0][g]), vreinterpret_u32_s16(s[1][g]));
                const uint32x2x2_t t23 = vtrn_u32(vreinterpret_u32_s16(s[2][g]), vreinterpret_u32_s16(s[3][g]));
                vst1q_s16(out[2 * g], vreinterpretq_s16_u32(vcombine_u32(t01.val[0], t23.val[0])));
                vst1q_s16(out[2 * g + 1], vreinterpretq_s16_u32(vcombine_u32(t01.val[1], t23.val[1])));
            }
            for (auto &o : out) o += 8;
        }
        storeRegisters(v, ch);
    }
};

// 32-bit ARM has half the registers: two groups would spill, so its
// kernel runs one group, as the narrow one does.
#if defined(__aarch64__)
constexpr unsigned kFullGroups = 2;
#else
constexpr unsigned kFullGroups = 1;
#endif
}  // namespace neon

// The narrow row runs one group.
ADPCMDEC_LANE_ROW(BackEnd::neon, Ms, neon::MsDriver<Layout, neon::kFullGroups>);
ADPCMDEC_LANE_ROW(BackEnd::neonNarrow, Ms, neon::MsDriver<Layout, 1>);

}  // namespace adpcmdec_vorn

#endif  // ADPCMDEC_HAVE_NEON_PATHS

#include "engine/neon/neon_end.h"
