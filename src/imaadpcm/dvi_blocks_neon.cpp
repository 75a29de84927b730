// SPDX-License-Identifier: MIT
// IMA ADPCM in eight NEON 16-bit lanes (engine/neon/neon_lanes.h). Everything a
// lane holds fits 16 bits: the sample, and the index (a header's byte, or a
// clamped index plus its adjustment). The difference does not (up to
// 61436): aarch64 looks up the step in byte tables held in registers and
// adds the difference's magnitude as an unsigned number with signed
// saturation (suqadd); 32-bit ARM, with half the registers, looks up the
// whole difference by scalar loads and saturates the sum from 32 bits.
//
// The narrow row's IMA lanes are four, for calls of a few channel-blocks (a
// host's 4 KiB buffer holds four of 2048-byte stereo blocks), which the
// eight 16-bit lanes would decode at the cost of eight.
#include <array>
#include <cstddef>
#include <cstring>

#include "engine/lane_groups.h"
#include "imaadpcm/dvi_diff_table.h"
#include "imaadpcm/dvi_layouts.h"
#include "imaadpcm/dvi_tables.h"
// Every other header comes first: what follows compiles for NEON,
#include "engine/neon/neon_begin.h"
// these helpers too.
#include "engine/neon/neon_lanes.h"

#if ADPCMDEC_HAVE_NEON_PATHS

namespace adpcmdec_vorn {
namespace neon {
namespace {

// The index adjustment computed in the lanes: 2, 4, 6, 8 by the low two
// bits where bit 2 is set, else -1.
constexpr bool adjustmentIsArithmetic() {
    for (unsigned c = 0; c < 16; ++c) {
        const int expected = (c & 4u) != 0 ? 2 * static_cast<int>(c & 3u) + 2 : -1;
        if (DviADPCM_IndexTable[c] != expected) return false;
    }
    return true;
}
static_assert(adjustmentIsArithmetic());
#if defined(__aarch64__)
// The step table as two planes of bytes, low and high, for byte table
// lookups, padded to 96 entries (a 64- and a 32-byte table); indices are
// clamped before the lookup, so the padding is never read.
constexpr unsigned kPlaneBytes = 96;
constexpr std::array<uint8_t, kPlaneBytes> stepPlane(unsigned shift) {
    std::array<uint8_t, kPlaneBytes> plane{};
    for (unsigned i = 0; i < kPlaneBytes; ++i) {
        const unsigned step = static_cast<uint16_t>(DviADPCM_StepTable[i <= kDviMaxIndex ? i : kDviMaxIndex]);
        plane[i] = static_cast<uint8_t>(step >> shift);
    }
    return plane;
}
constexpr std::array<uint8_t, kPlaneBytes> kStepLow = stepPlane(0);
constexpr std::array<uint8_t, kPlaneBytes> kStepHigh = stepPlane(8);

// Steps up to entry 37 are below 256: the high plane is looked up from
// entry 32 on, and an index below 32 falls outside that table and gives 0.
static_assert(DviADPCM_StepTable[37] < 256);
#endif

// The tables a step reads from registers: on aarch64 the step table's
// planes; on 32-bit ARM, which looks up the difference by scalar loads
// (dviStep), the index adjustment by code.
struct StepPlanes {
#if defined(__aarch64__)
    uint8x16x4_t low0;   // low bytes of entries 0-63
    uint8x16x2_t low1;   // of entries 64-95
    uint8x16x4_t high1;  // high bytes of entries 32-95
#else
    int8x8x2_t adjust;
#endif
};

[[gnu::always_inline]] inline StepPlanes loadStepPlanes() {
    StepPlanes t;
#if defined(__aarch64__)
    for (unsigned k = 0; k < 4; ++k) {
        t.low0.val[k] = vld1q_u8(kStepLow.data() + 16 * k);
        t.high1.val[k] = vld1q_u8(kStepHigh.data() + 32 + 16 * k);
    }
    for (unsigned k = 0; k < 2; ++k) t.low1.val[k] = vld1q_u8(kStepLow.data() + 64 + 16 * k);
#else
    int8_t adjust[16];
    for (unsigned c = 0; c < 16; ++c) adjust[c] = static_cast<int8_t>(DviADPCM_IndexTable[c]);
    t.adjust = {{vld1_s8(adjust), vld1_s8(adjust + 8)}};
#endif
    return t;
}

// DviADPCM_StepTable[i] in each lane, for i within 0..88. Out-of-range table
// indices give 0 (tbl) or keep the lane (tbx), so each part of a plane takes
// the index minus the part's start.
#if defined(__aarch64__)
[[gnu::always_inline]] inline int16x8_t lookupStep(const StepPlanes &t, int16x8_t i) {
    const uint16x8_t i16 = vreinterpretq_u16_s16(i);
    const uint8x16_t both = vreinterpretq_u8_u16(vsliq_n_u16(i16, i16, 8));  // the index in both bytes
    const uint8x16_t low = vqtbx2q_u8(vqtbl4q_u8(t.low0, both), t.low1, vsubq_u8(both, vdupq_n_u8(64)));
    const uint8x16_t high = vqtbl4q_u8(t.high1, vsubq_u8(both, vdupq_n_u8(32)));
    return vreinterpretq_s16_u8(vtrn1q_u8(low, high));
}
#endif

struct DviRegisters {
    int16x8_t index;  // as stored: unclamped
    int16x8_t sample;
};

#if defined(__aarch64__)
using Codes = uint16x8_t;  // 0..15 a 16-bit lane
#else
using Codes = uint8x8_t;  // 0..15 a byte
#endif

// DviADPCM_DecodeNibble in eight lanes.
[[gnu::always_inline]] inline int16x8_t dviStep(DviRegisters &v, const StepPlanes &t, Codes code) {
    const int16x8_t i = vminq_s16(vmaxq_s16(v.index, vdupq_n_s16(0)), vdupq_n_s16(kDviMaxIndex));
#if defined(__aarch64__)
    const int16x8_t step = lookupStep(t, i);
    const int16x8_t bit0 = vreinterpretq_s16_u16(vtstq_u16(code, vdupq_n_u16(1)));
    const int16x8_t bit1 = vreinterpretq_s16_u16(vtstq_u16(code, vdupq_n_u16(2)));
    const int16x8_t bit2 = vreinterpretq_s16_u16(vtstq_u16(code, vdupq_n_u16(4)));
    const int16x8_t negative = vreinterpretq_s16_u16(vtstq_u16(code, vdupq_n_u16(8)));
    // Each term truncated on its own: (step & mask) >> k == (step >> k) & mask.
    const int16x8_t whole = vandq_s16(step, bit2);
    int16x8_t rest = vshrq_n_s16(step, 3);
    rest = vsraq_n_s16(rest, vandq_s16(step, bit1), 1);
    rest = vsraq_n_s16(rest, vandq_s16(step, bit0), 2);
    // The magnitude fits 16 unsigned bits. For negative codes, s - m is
    // ~(~s + m), and the saturation at the top of ~s + m is the one at the
    // bottom of s - m.
    const uint16x8_t magnitude = vreinterpretq_u16_s16(vaddq_s16(whole, rest));
    v.sample = veorq_s16(vuqaddq_s16(veorq_s16(v.sample, negative), magnitude), negative);
    const int16x8_t up = vmlaq_n_s16(vdupq_n_s16(2), vandq_s16(vreinterpretq_s16_u16(code), vdupq_n_s16(3)), 2);
    v.index = vaddq_s16(i, vbslq_s16(vreinterpretq_u16_s16(bit2), up, vdupq_n_s16(-1)));
#else
    // Sixteen registers cannot hold the step table's byte planes beside the
    // lanes: the whole difference comes from DviADPCM_DiffTable by scalar
    // loads, and the sum saturates from 32 bits.
    // Each entry moves to a core register and each difference straight
    // into its lane: through arrays on the stack, the stores and reloads
    // cost more than the lookups.
    (void)t;
    const uint16x8_t entry =
        vreinterpretq_u16_s16(vsliq_n_s16(vreinterpretq_s16_u16(vmovl_u8(code)), i, 4));  // 16 * i + code
    const int32_t *table = DviADPCM_DiffTable.data();
    int32x4_t low = vdupq_n_s32(0), high = vdupq_n_s32(0);
    low = vsetq_lane_s32(table[vgetq_lane_u16(entry, 0)], low, 0);
    low = vsetq_lane_s32(table[vgetq_lane_u16(entry, 1)], low, 1);
    low = vsetq_lane_s32(table[vgetq_lane_u16(entry, 2)], low, 2);
    low = vsetq_lane_s32(table[vgetq_lane_u16(entry, 3)], low, 3);
    high = vsetq_lane_s32(table[vgetq_lane_u16(entry, 4)], high, 0);
    high = vsetq_lane_s32(table[vgetq_lane_u16(entry, 5)], high, 1);
    high = vsetq_lane_s32(table[vgetq_lane_u16(entry, 6)], high, 2);
    high = vsetq_lane_s32(table[vgetq_lane_u16(entry, 7)], high, 3);
    low = vaddw_s16(low, vget_low_s16(v.sample));
    high = vaddw_s16(high, vget_high_s16(v.sample));
    v.sample = vcombine_s16(vqmovn_s32(low), vqmovn_s32(high));
    v.index = vaddw_s8(i, vtbl2_s8(t.adjust, vreinterpret_s8_u8(code)));
#endif
    return v.sample;
}

// The low and the high nibbles of a column of bytes, as dviStep takes them.
[[gnu::always_inline]] inline Codes lowCodes(uint8x8_t bytes) {
#if defined(__aarch64__)
    return vandq_u16(vmovl_u8(bytes), vdupq_n_u16(15));
#else
    return vand_u8(bytes, vdup_n_u8(15));
#endif
}
[[gnu::always_inline]] inline Codes highCodes(uint8x8_t bytes) {
#if defined(__aarch64__)
    return vshrq_n_u16(vmovl_u8(bytes), 4);
#else
    return vshr_n_u8(bytes, 4);
#endif
}

inline DviRegisters loadRegisters(const DviADPCM_ChannelState (&ch)[kLanes]) {
    int16_t index[kLanes], sample[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        index[lane] = static_cast<int16_t>(ch[lane].index);  // a header byte: 0..255
        sample[lane] = static_cast<int16_t>(ch[lane].sample);
    }
    return {vld1q_s16(index), vld1q_s16(sample)};
}

inline void storeRegisters(const DviRegisters &v, DviADPCM_ChannelState (&ch)[kLanes]) {
    int16_t index[kLanes], sample[kLanes];
    vst1q_s16(index, v.index);
    vst1q_s16(sample, v.sample);
    for (unsigned lane = 0; lane < kLanes; ++lane) ch[lane] = {index[lane], sample[lane]};
}

// The codes of `columns` transposed bytes (engine/neon/neon_lanes.h), low nibble
// of each first: two steps a column, handed to `store` four at a time as
// soon as they are there, which keeps the registers free for the tables.
template <unsigned columns, class Store>
[[gnu::always_inline]] inline void decodeColumns(DviRegisters &v, const StepPlanes &t,
                                                 const uint8x8_t (&byteColumns)[8], Store store) {
    static_assert(columns % 2 == 0);
    for (unsigned b = 0; b < columns; b += 2) {
        int16x8_t s[4];
        s[0] = dviStep(v, t, lowCodes(byteColumns[b]));
        s[1] = dviStep(v, t, highCodes(byteColumns[b]));
        s[2] = dviStep(v, t, lowCodes(byteColumns[b + 1]));
        s[3] = dviStep(v, t, highCodes(byteColumns[b + 1]));
        store(s);
    }
}

// Four steps of eight mono lanes to four consecutive samples of each: a
// transpose of 16-bit, then 32-bit elements leaves lanes k and k + 4 in the
// halves of one register. (GCC spills the register tuple of vst4q_lane.)
// One count of samples written for all lanes, not eight moving pointers:
// GCC keeps eight pointers in vector registers, advances them there and
// moves them out through the stack for every store.
[[gnu::always_inline]] inline void storeMonoSteps(const int16x8_t (&s)[4], int16_t *const (&o)[kLanes], uint32_t &n) {
    const int16x8x2_t t01 = vtrnq_s16(s[0], s[1]), t23 = vtrnq_s16(s[2], s[3]);
    const int32x4x2_t even = vtrnq_s32(vreinterpretq_s32_s16(t01.val[0]), vreinterpretq_s32_s16(t23.val[0]));
    const int32x4x2_t odd = vtrnq_s32(vreinterpretq_s32_s16(t01.val[1]), vreinterpretq_s32_s16(t23.val[1]));
    const int16x8_t lanes[4] = {vreinterpretq_s16_s32(even.val[0]), vreinterpretq_s16_s32(odd.val[0]),
                                vreinterpretq_s16_s32(even.val[1]), vreinterpretq_s16_s32(odd.val[1])};
    for (unsigned k = 0; k < 4; ++k) {
        vst1_s16(o[k] + n, vget_low_s16(lanes[k]));
        vst1_s16(o[k + 4] + n, vget_high_s16(lanes[k]));
    }
    n += 4;
}

// Four steps of four stereo blocks (left, right lane pairs) to four
// consecutive sample pairs of each.
[[gnu::always_inline]] inline void storeStereoSteps(const int16x8_t (&s)[4], int16_t *(&o)[kLanes / 2]) {
    storePairSteps(s[0], s[1], s[2], s[3], o[0], o[1], o[2], o[3]);
    for (auto &p : o) p += 8;
}

}  // namespace

template <class Layout>
struct Driver;

// Two code words a lane at a time: eight bytes, 16 codes.
template <>
struct Driver<DviMonoLayout> {
    using Layout = DviMonoLayout;
    static constexpr unsigned kLanes = neon::kLanes;
    static_assert(Layout::Lanes::wordBytes == 4);

    static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes]) {
        // Local copies stay in registers; the caller's array would be
        // written back after every store of samples.
        int16_t *out[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) out[lane] = to[lane];
        const StepPlanes t = loadStepPlanes();
        DviRegisters v = loadRegisters(ch);
        const uint8_t *p[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) p[lane] = in + lo.at[lane];
        uint32_t w = 0, n = 0;
        for (; w + 2 <= words; w += 2) {
            uint8x8_t r[kLanes];
            for (unsigned lane = 0; lane < kLanes; ++lane) r[lane] = vld1_u8(p[lane] + 4 * w);
            transposeBytes(r);
            decodeColumns<8>(v, t, r, [&](const int16x8_t(&s)[4]) { storeMonoSteps(s, out, n); });
        }
        if (w < words) {
            uint8x8_t r[kLanes];
            for (unsigned lane = 0; lane < kLanes; ++lane) r[lane] = loadLow4(p[lane] + 4 * w);
            transposeBytes(r);
            decodeColumns<4>(v, t, r, [&](const int16x8_t(&s)[4]) { storeMonoSteps(s, out, n); });
        }
        storeRegisters(v, ch);
    }
};

// Two stereo units a block at a time: the left lane takes the first four
// bytes of each unit, the right lane the last four.
template <>
struct Driver<DviStereoLayout> {
    using Layout = DviStereoLayout;
    static constexpr unsigned kLanes = neon::kLanes;
    static_assert(Layout::Lanes::wordBytes == 8 && Layout::Lanes::wordStart(1) == Layout::Lanes::wordStart(0) + 4);

    static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes / 2]) {
        int16_t *out[kLanes / 2];
        for (unsigned k = 0; k < kLanes / 2; ++k) out[k] = to[k];
        const StepPlanes t = loadStepPlanes();
        DviRegisters v = loadRegisters(ch);
        const uint8_t *p[kLanes / 2];
        for (unsigned k = 0; k < kLanes / 2; ++k) p[k] = in + lo.at[2 * k];
        uint32_t w = 0;
        for (; w + 2 <= words; w += 2) {
            uint8x8_t r[kLanes];
            for (unsigned k = 0; k < kLanes / 2; ++k) {
                const uint32x4_t units = vreinterpretq_u32_u8(vld1q_u8(p[k] + 8 * w));
                const uint32x2x2_t channels = vuzp_u32(vget_low_u32(units), vget_high_u32(units));
                r[2 * k] = vreinterpret_u8_u32(channels.val[0]);
                r[2 * k + 1] = vreinterpret_u8_u32(channels.val[1]);
            }
            transposeBytes(r);
            decodeColumns<8>(v, t, r, [&](const int16x8_t(&s)[4]) { storeStereoSteps(s, out); });
        }
        if (w < words) {
            uint8x8_t r[kLanes];
            for (unsigned k = 0; k < kLanes / 2; ++k) {
                const uint8x8_t unit = vld1_u8(p[k] + 8 * w);
                r[2 * k] = unit;
                r[2 * k + 1] = vext_u8(unit, unit, 4);
            }
            transposeBytes(r);
            decodeColumns<4>(v, t, r, [&](const int16x8_t(&s)[4]) { storeStereoSteps(s, out); });
        }
        storeRegisters(v, ch);
    }
};

// The narrow row: four lanes (one block a lane, or a block's left and right
// channels in neighbouring lanes). Each lane's index chain runs in a core
// register: its code, the table row of its clamped index and two loads
// (the difference, and the next row, clamped already) are four scalar
// instructions, fewer than the byte-table step needs in a vector lane;
// the samples add and saturate in four 32-bit vector lanes.
namespace narrow {

constexpr unsigned kLanes = 4;

// 16 * the clamped index after code c at clamped index i, entry 16 * i + c
// (beside DviADPCM_DiffTable's differences).
constexpr std::array<uint16_t, 16 * (kDviMaxIndex + 1)> kNextRows = [] {
    std::array<uint16_t, 16 * (kDviMaxIndex + 1)> t{};
    for (int32_t i = 0; i <= kDviMaxIndex; ++i) {
        for (unsigned c = 0; c < 16; ++c) {
            const int32_t next = i + DviADPCM_IndexTable[c];
            t[static_cast<std::size_t>(16 * i) + c] = static_cast<uint16_t>(16 * (next < 0              ? 0
                                                                                  : next > kDviMaxIndex ? kDviMaxIndex
                                                                                                        : next));
        }
    }
    return t;
}();
static_assert(kNextRows[0] == 0 && kNextRows[16 * 88 + 7] == 16 * 88 && kNextRows[16 * 40 + 4] == 16 * 42);

// The four lanes' state: in core registers the table row of each clamped
// index and the entry of each lane's last step (for the record's unclamped
// index); in a vector the samples.
struct Lanes {
    uint32_t row[kLanes];
    uint32_t last[kLanes];
    int32x4_t sample;

    explicit Lanes(const DviADPCM_ChannelState (&ch)[kLanes]) {
        int32_t samples[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const int32_t i = ch[lane].index;
            row[lane] = 16u * static_cast<uint32_t>(i < 0 ? 0 : i > kDviMaxIndex ? kDviMaxIndex : i);
            last[lane] = UINT32_MAX;
            samples[lane] = ch[lane].sample;
        }
        sample = vld1q_s32(samples);
    }
    void to(DviADPCM_ChannelState (&ch)[kLanes]) const {
        int32_t samples[kLanes];
        vst1q_s32(samples, sample);
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            // The index as stored: the clamped one before the last code, plus
            // that code's adjustment.
            if (last[lane] != UINT32_MAX)
                ch[lane].index = static_cast<int32_t>(last[lane] >> 4) + DviADPCM_IndexTable[last[lane] & 15u];
            ch[lane].sample = samples[lane];
        }
    }

    // The step for the code at bit `shift` of each lane's word.
    template <unsigned shift>
    [[gnu::always_inline]] int16x4_t step(const uint32_t (&word)[kLanes]) {
        int32_t d[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const uint32_t entry = row[lane] + ((word[lane] >> shift) & 15u);
            d[lane] = DviADPCM_DiffTable[entry];
            row[lane] = kNextRows[entry];
            if constexpr (shift == 28) last[lane] = entry;
        }
#if defined(__aarch64__)
        const int32x4_t diff =
            vcombine_s32(vcreate_s32(static_cast<uint32_t>(d[0]) | uint64_t{static_cast<uint32_t>(d[1])} << 32),
                         vcreate_s32(static_cast<uint32_t>(d[2]) | uint64_t{static_cast<uint32_t>(d[3])} << 32));
#else
        // Each difference straight into its lane: GCC builds the pairs of a
        // vcreate through memory on 32-bit ARM.
        int32x4_t diff = vdupq_n_s32(0);
        diff = vsetq_lane_s32(d[0], diff, 0);
        diff = vsetq_lane_s32(d[1], diff, 1);
        diff = vsetq_lane_s32(d[2], diff, 2);
        diff = vsetq_lane_s32(d[3], diff, 3);
#endif
        const int16x4_t s = vqmovn_s32(vaddq_s32(sample, diff));
        sample = vmovl_s16(s);
        return s;
    }

    // The eight steps of one 32-bit code word a lane, low nibble of each
    // byte first, handed to `store` four at a time.
    template <class Store>
    [[gnu::always_inline]] void decodeWord(const uint32_t (&word)[kLanes], Store store) {
        const int16x4_t s0 = step<0>(word), s1 = step<4>(word), s2 = step<8>(word), s3 = step<12>(word);
        store(s0, s1, s2, s3, 0u);
        const int16x4_t s4 = step<16>(word), s5 = step<20>(word), s6 = step<24>(word), s7 = step<28>(word);
        store(s4, s5, s6, s7, 1u);
    }
};

[[gnu::always_inline]] inline uint32_t wordAt(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <class Layout>
struct Driver;

// One block a lane: four steps of four lanes to four consecutive samples
// of each block, by a transpose of 16-bit, then 32-bit elements.
template <>
struct Driver<DviMonoLayout> {
    using Layout = DviMonoLayout;
    static constexpr unsigned kLanes = narrow::kLanes;
    static_assert(Layout::Lanes::wordBytes == 4);

    static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes]) {
        int16_t *out[kLanes];
        const uint8_t *p[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            out[lane] = to[lane];
            p[lane] = in + lo.at[lane];
        }
        Lanes v(ch);
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t word[kLanes] = {wordAt(p[0] + 4 * w), wordAt(p[1] + 4 * w), wordAt(p[2] + 4 * w),
                                           wordAt(p[3] + 4 * w)};
            v.decodeWord(word, [&](int16x4_t s0, int16x4_t s1, int16x4_t s2, int16x4_t s3, unsigned half) {
                const int16x4x2_t t01 = vtrn_s16(s0, s1), t23 = vtrn_s16(s2, s3);
                const int32x2x2_t even = vtrn_s32(vreinterpret_s32_s16(t01.val[0]), vreinterpret_s32_s16(t23.val[0]));
                const int32x2x2_t odd = vtrn_s32(vreinterpret_s32_s16(t01.val[1]), vreinterpret_s32_s16(t23.val[1]));
                const uint32_t at = 8 * w + 4 * half;
                vst1_s16(out[0] + at, vreinterpret_s16_s32(even.val[0]));
                vst1_s16(out[1] + at, vreinterpret_s16_s32(odd.val[0]));
                vst1_s16(out[2] + at, vreinterpret_s16_s32(even.val[1]));
                vst1_s16(out[3] + at, vreinterpret_s16_s32(odd.val[1]));
            });
        }
        v.to(ch);
    }
};

// A block's left and right channels in neighbouring lanes: after a step
// each 32-bit element of the narrowed samples is one block's sample pair.
template <>
struct Driver<DviStereoLayout> {
    using Layout = DviStereoLayout;
    static constexpr unsigned kLanes = narrow::kLanes;
    static_assert(Layout::Lanes::wordBytes == 8 && Layout::Lanes::wordStart(1) == Layout::Lanes::wordStart(0) + 4);

    static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes / 2]) {
        int16_t *out[kLanes / 2] = {to[0], to[1]};
        const uint8_t *b0 = in + lo.at[0], *b1 = in + lo.at[2];
        Lanes v(ch);
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t word[kLanes] = {wordAt(b0 + 8 * w), wordAt(b0 + 8 * w + 4), wordAt(b1 + 8 * w),
                                           wordAt(b1 + 8 * w + 4)};
            v.decodeWord(word, [&](int16x4_t s0, int16x4_t s1, int16x4_t s2, int16x4_t s3, unsigned half) {
                const uint32x2x2_t t01 = vtrn_u32(vreinterpret_u32_s16(s0), vreinterpret_u32_s16(s1));
                const uint32x2x2_t t23 = vtrn_u32(vreinterpret_u32_s16(s2), vreinterpret_u32_s16(s3));
                const uint32_t at = 16 * w + 8 * half;
                vst1q_s16(out[0] + at, vreinterpretq_s16_u32(vcombine_u32(t01.val[0], t23.val[0])));
                vst1q_s16(out[1] + at, vreinterpretq_s16_u32(vcombine_u32(t01.val[1], t23.val[1])));
            });
        }
        v.to(ch);
    }
};

}  // namespace narrow
}  // namespace neon

ADPCMDEC_LANE_ROW(BackEnd::neon, Dvi, neon::Driver<Layout>);
ADPCMDEC_LANE_ROW(BackEnd::neonNarrow, Dvi, neon::narrow::Driver<Layout>);

}  // namespace adpcmdec_vorn

#endif  // ADPCMDEC_HAVE_NEON_PATHS

#include "engine/neon/neon_end.h"
