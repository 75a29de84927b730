// SPDX-License-Identifier: MIT
// The one place that chooses how runs of whole blocks are decoded.
//
// Every block header resets the channel state, so the blocks of a run, and
// the two channels of a stereo block, decode independently: a lane-group
// driver gives each vector lane one channel of one block (decoder/
// lane_groups.h). Set-up records in the state which vector unit this
// processor has (back_ends.h); here that unit, the number of blocks left
// and the room between output and unread input pick a driver for the next
// blocks, and whatever no driver takes is decoded block by block.
//
// Plugging in a back-end: add its unit value in back_ends.h and its
// detection in vector_unit.cpp; declare its driver entry below (a template
// over the layout, explicitly instantiated in each variant's back-end file,
// e.g. imaadpcm/dvi_blocks_avx2.cpp, from its kernel and lane_groups.h); add
// a LaneDriver value, a case in planLaneGroups with its thresholds, and a
// line in runLaneDriver.
#pragma once

#include <cstdint>

#include "engine/back_ends.h"
#include "engine/dec_state.h"
#include "engine/format_layout.h"

namespace adpcmdec_vorn {

#if ADPCMDEC_HAVE_AVX2_PATHS
// Eight 32-bit lanes (engine/x86/avx2_lanes.h).
template <class Layout>
void avx2LaneGroups(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
#endif
#if ADPCMDEC_HAVE_SSE41_PATHS
// Four 32-bit lanes (engine/x86/sse41_lanes.h).
template <class Layout>
void sse41LaneGroups(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
#endif

#if ADPCMDEC_HAVE_NEON_PATHS
// Eight channel-blocks a group: 16-bit lanes for IMA, two groups of four
// 32-bit lanes in lockstep for Microsoft ADPCM; the narrow driver has one
// such group for Microsoft ADPCM (engine/neon/neon_lanes.h).
template <class Layout>
void neonLaneGroups(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
template <class Layout>
void neonNarrowLaneGroups(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
#endif

enum class LaneDriver : uint8_t { none, avx2, sse41, neon, neonNarrow };

struct LanePlan {
    LaneDriver driver;
    uint32_t blocks;       // how many of the blocks left it takes
    uint32_t groupBlocks;  // blocks in one of its lane groups
};

// AVX2: eight lanes. A group with fewer channel-blocks than lanes repeats
// its last one in the spare lanes, at the full cost of the group, so only
// full groups go to it while five or more lanes would be idle otherwise;
// a rest of five to seven channel-blocks still decodes faster in one partial
// group than in a 128-bit group and a portable block.
inline constexpr uint32_t kAvx2Lanes = 8;
inline constexpr uint32_t kAvx2MinChannelBlocks = 5;
// Not done: two AVX2 groups in lockstep (sixteen channel-blocks, one group's
// steps filling the other's wait on its serial path) reached only 0.75 to
// 0.96 times the throughput of one group at a time, for both variants: the
// two groups' state and constants do not fit the sixteen registers.
// SSE4.1 (and the rest of a call on AVX2 processors): four lanes. One mono
// block alone decodes faster by the portable code, whose serial step is
// shorter than a lane's; from two channel-blocks on the lanes win.
inline constexpr uint32_t kSse41Lanes = 4;
inline constexpr uint32_t kSse41MinChannelBlocks = 2;

// NEON: eight channel-blocks a group; with four or fewer left, the narrow
// driver (for Microsoft ADPCM one group of four 32-bit lanes, half the work
// of two). Counted under qemu (bench/qemu-instructions-per-sample.sh), the
// 32-bit lanes take fewer instructions per sample than the portable code
// from two channel-blocks on. The 16-bit lanes (IMA) fill a register only
// with eight: on aarch64 they win from three channel-blocks on; on 32-bit
// ARM, whose IMA lanes look up the difference by scalar loads (too few
// registers for the byte tables), from four.
inline constexpr uint32_t kNeonLanes = 8;
inline constexpr uint32_t kNeonNarrowLanes = 4;
inline constexpr uint32_t kNeonMinChannelBlocks32 = 2;
#if defined(__aarch64__)
inline constexpr uint32_t kNeonMinChannelBlocks16 = 3;
#else
inline constexpr uint32_t kNeonMinChannelBlocks16 = 4;
#endif

constexpr LanePlan planLaneGroups(uint8_t unit, [[maybe_unused]] uint32_t blocks, [[maybe_unused]] unsigned channels,
                                  [[maybe_unused]] unsigned laneBits) {
    [[maybe_unused]] const uint32_t channelBlocks = blocks * channels;
    switch (unit) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        case kVectorUnitAvx2:
            if (channelBlocks >= kAvx2Lanes) {
                const uint32_t perGroup = kAvx2Lanes / channels;
                const uint32_t full = blocks / perGroup * perGroup;
                const bool takeRest = (blocks - full) * channels >= kAvx2MinChannelBlocks;
                return {LaneDriver::avx2, takeRest ? blocks : full, perGroup};
            }
            if (channelBlocks >= kAvx2MinChannelBlocks) return {LaneDriver::avx2, blocks, kAvx2Lanes / channels};
#if ADPCMDEC_HAVE_SSE41_PATHS
            // Every AVX2 processor has SSE4.1: the rest goes to 128-bit lanes.
            [[fallthrough]];
#else
            break;
#endif
#endif
#if ADPCMDEC_HAVE_SSE41_PATHS
        case kVectorUnitSse41:
            if (channelBlocks >= kSse41MinChannelBlocks) return {LaneDriver::sse41, blocks, kSse41Lanes / channels};
            break;
#endif
#if ADPCMDEC_HAVE_NEON_PATHS
        case kVectorUnitNeon:
            if (channelBlocks < (laneBits == 16 ? kNeonMinChannelBlocks16 : kNeonMinChannelBlocks32)) break;
            if (channelBlocks >= kNeonLanes) {
                // Whole groups; a rest that the narrow driver would take is
                // planned on its own next.
                const uint32_t perGroup = kNeonLanes / channels;
                const uint32_t full = blocks / perGroup * perGroup;
                const bool takeRest = (blocks - full) * channels > kNeonNarrowLanes;
                return {LaneDriver::neon, takeRest ? blocks : full, perGroup};
            }
            if (channelBlocks > kNeonNarrowLanes) return {LaneDriver::neon, blocks, kNeonLanes / channels};
            return {LaneDriver::neonNarrow, blocks, kNeonNarrowLanes / channels};
#endif
        default:
            break;
    }
    return {LaneDriver::none, 0, 0};
}

template <class Layout>
void runLaneDriver(LaneDriver driver, [[maybe_unused]] ADPCM_DecState &st, [[maybe_unused]] const uint8_t *in,
                   [[maybe_unused]] uint32_t n, [[maybe_unused]] uint16_t blockAlign, [[maybe_unused]] int16_t *out) {
    switch (driver) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        case LaneDriver::avx2:
            return avx2LaneGroups<Layout>(st, in, n, blockAlign, out);
#endif
#if ADPCMDEC_HAVE_SSE41_PATHS
        case LaneDriver::sse41:
            return sse41LaneGroups<Layout>(st, in, n, blockAlign, out);
#endif
#if ADPCMDEC_HAVE_NEON_PATHS
        case LaneDriver::neon:
            return neonLaneGroups<Layout>(st, in, n, blockAlign, out);
        case LaneDriver::neonNarrow:
            return neonNarrowLaneGroups<Layout>(st, in, n, blockAlign, out);
#endif
        default:
            return;
    }
}

// Whole blocks one after another, each read and written strictly in order.
template <class Layout>
void decodeBlocksInTurn(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
    const uint32_t units = (blockAlign - Layout::headerSize) / Layout::unitSize;
    for (uint32_t b = 0; b < n; ++b) {
        Layout::header(st, in, st.stage);
        out = writeStagedHeader<Layout>(st, out);
        Layout::units(st, in + Layout::headerSize, units, out);
        in += blockAlign;
        out += units * Layout::unitSamples;
    }
}

// Whether `samples` written from `out` leave the bytes [unread, unreadEnd)
// as they are. A lane group writes the headers of all its blocks first and
// then their data side by side, so unlike in-order decoding it may overwrite
// input it has not read when the host decodes in place (input at the tail of
// the output buffer).
inline bool clearOfUnread(const int16_t *out, uint32_t samples, const uint8_t *unread, const uint8_t *unreadEnd) {
    const auto o = reinterpret_cast<uintptr_t>(out);
    const uintptr_t oEnd = o + 2u * uintptr_t{samples};
    return oEnd <= reinterpret_cast<uintptr_t>(unread) || reinterpret_cast<uintptr_t>(unreadEnd) <= o;
}

// n whole well-formed blocks of blockAlign bytes at `in`, followed by
// `tailBytes` of input that the walker reads afterwards. The channel records
// end as the last block leaves them.
template <class Layout>
void decodeWholeBlocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out,
                       uint32_t tailBytes) {
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    const uint8_t *const unreadEnd = in + n * blockAlign + tailBytes;
    uint32_t done = 0;
    while (done < n) {
        LanePlan plan = planLaneGroups(st.vectorUnit, n - done, Layout::Lanes::channels, Layout::Lanes::laneBits);
        if (plan.driver == LaneDriver::none) break;
        const uint8_t *from = in + done * blockAlign;
        int16_t *to = out + done * spb;
        if (!clearOfUnread(to, plan.blocks * spb, from, unreadEnd)) {
            // Decoding in place: one group at a time while the output stays
            // clear of the input, then in order.
            plan.blocks = plan.groupBlocks < plan.blocks ? plan.groupBlocks : plan.blocks;
            if (!clearOfUnread(to, plan.blocks * spb, from, unreadEnd)) break;
        }
        runLaneDriver<Layout>(plan.driver, st, from, plan.blocks, blockAlign, to);
        done += plan.blocks;
    }
    decodeBlocksInTurn<Layout>(st, in + done * blockAlign, n - done, blockAlign, out + done * spb);
}

}  // namespace adpcmdec_vorn
