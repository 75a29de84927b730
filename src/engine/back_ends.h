// SPDX-License-Identifier: MIT
// The back-end table: each way the decoder can decode runs of whole blocks,
// one row each, widest first.
//
// Set-up takes the first row that this build compiles and this processor
// can run (back_end_detect.h) and records it in the state's `backEnd`, so a
// decode call needs neither a CPU query (CPUID traps to the hypervisor on
// virtual machines and costs microseconds) nor a global cache of the
// answer. The dispatch point (lane_dispatch.h) starts at that row and walks
// down the `narrower` column for the blocks a row is given too few of; the
// portable code, the last row, takes what no row takes. Tests, fuzzers,
// benchmarks and the bindings name a row by `name` (back_end_testing.h).
//
// A row's lane shape, per format:
//   lanes             channel-blocks (one channel of one block) that one lane
//                     group decodes side by side; its kernels must have as
//                     many (lane_groups.h checks). 0: the row has no lanes for
//                     the format, its narrower row takes the blocks
//   minChannelBlocks  the fewest for which this row, in a group of its own
//                     (part-filled, the spare lanes repeating the last
//                     channel-block at the full cost of the group), beats the
//                     narrower row; a call's rest after its whole groups is
//                     given to it from that many on as well
//
// Adding a back-end: its kernel files (an ADPCMDEC_LANE_ROW line per format,
// lane_entry.h: its driver and laneGroups entries; on x86 also a begin
// header and a Width, engine/x86/), its enumerator and its row here, placed
// above the rows it is wider than, with its ADPCMDEC_HAVE_..._PATHS switch
// (back_end_builds.h) and, if it needs a new CPU feature, the question for
// it (back_end_detect.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "adpcmdec_vorn.h"
#include "engine/back_end_builds.h"
#include "framing/block_framing.h"

namespace adpcmdec_vorn {

// What a back-end needs of the processor (back_end_detect.cpp asks).
enum CpuFeature : uint32_t {
    kCpuSse41 = 1u << 0,   // SSE4.1 and SSSE3 (pshufb)
    kCpuAvx2 = 1u << 1,    // AVX2, and an OS that saves the YMM registers
    kCpuNeon = 1u << 2,    // ARM Advanced SIMD
    kCpuAvx512 = 1u << 3,  // AVX-512 F, BW and VL, and an OS that saves the opmask and ZMM registers
    // AMD Zen 5 and later (family 1Ah): simple vector integer operations
    // take two cycles, so a lane group waits on its serial chain.
    kCpuSlowVectorChains = 1u << 4,
};

// The rows' ids, in table order: the value set-up records in the state.
enum class BackEnd : uint8_t { avx512, avx512Narrow, avx2Lockstep, avx2, sse41, neon, neonNarrow, portable };
inline constexpr std::size_t kBackEndCount = static_cast<std::size_t>(BackEnd::portable) + 1;

struct LaneShape {
    uint8_t lanes;
    uint8_t minChannelBlocks;
};

struct BackEndRow {
    BackEnd id;
    const char *name;
    bool built;      // this build compiles its code
    uint32_t needs;  // CpuFeature bits
    LaneShape ms;    // Microsoft ADPCM
    LaneShape ima;   // IMA ADPCM
    BackEnd narrower;

    constexpr const LaneShape &shape(Format f) const { return f == Format::msAdpcm ? ms : ima; }
};

// Thresholds, as measured (calls of exactly N whole blocks, each back-end
// forced, on AMD EPYC Zen 5; under qemu, bench/qemu-instructions-per-sample.sh).
// A part group costs a whole one; its spare lanes repeat the last block.
// - AVX2 in lockstep (Microsoft ADPCM): sixteen channel-blocks decode at
//   1.27 to 1.37 times the throughput of one AVX2 group at a time. Its
//   serial step (pmaddwd, shift, add, pack, unpack) takes 11.6 cycles
//   where simple vector operations take two, so one group waits on its
//   chain and a second one fills the wait (timed with that step; it has
//   since left the saturation and the delta's cut off its chain: pmaddwd,
//   shift, add, blend). A part group of 10 to 15 channel-blocks beats an
//   AVX2 group and its rest by 1.2 to 1.3 times; at 9 the two tie. Set-up chooses it from CPUID (AMD family 1Ah and
//   later, kCpuSlowVectorChains): on processors with one-cycle vector operations (Zen 3) two groups reached only 0.75
//   to 0.96 times the throughput of one, since their state and constants do not fit the sixteen registers and the chain
//   no longer leaves a wait to fill. IMA's lanes wait on their lookups, not on a chain, and keep to the AVX2 row.
// - AVX2: a call's rest of at most four channel-blocks decodes as fast in
//   128-bit lanes (within 4 % either way for Microsoft ADPCM); five to
//   seven decode 1.5 to 2 times faster in one part group than in a 128-bit
//   group and its rest. IMA runs two groups of the 128-bit lanes, and a
//   group of three or four channel-blocks in the first alone, which, in
//   the AVX2 encoding, decodes them 1.02 to 1.05 times as fast as the
//   SSE4.1 row (AMD Zen 5), so this row takes IMA from three on.
// - SSE4.1 (the call-shape grid, bench/call_shape_grid.cpp, on calls of one
//   stereo or two mono blocks): both formats from three channel-blocks on.
//   Microsoft ADPCM: one stereo block in the lanes runs at 0.85 to 0.86
//   times the in-order stereo code (two interleaved scalar chains,
//   msStereoInOrder), and two mono blocks at 1.03 to 1.06 times one mono
//   block after the other, where the in-order pair of mono blocks side by
//   side (msMonoPairInOrder) runs at 1.15 to 1.18 times. IMA: one stereo
//   block runs at 0.93 to 0.95 times, two mono blocks at 0.89 to 0.93 times
//   the in-order code, whose chain is four cycles a step. Three
//   channel-blocks are 1.5 times the work of two in a part group of the
//   same cost (not measured apart: the grid's calls hold powers of two of
//   blocks). Timed again with the x86-64 in-order stereo loop and the
//   lanes' shorter chain: a Microsoft ADPCM part group of two
//   channel-blocks runs at 0.77 to 0.84 times the in-order code (stereo
//   1024-byte blocks at 1 KiB, mono 2048 at 4 KiB, mono 8192 at 16 KiB).
//   More interleaved scalar chains do not pay: a scalar step is about 20
//   instructions to a lane's 5, so from two chains on they are bound by
//   the work, not the chain. The WebAssembly build runs this row.
//   Folding the code's step into the prediction with AVX512_VNNI (vpdpwssd
//   on 128-bit registers, its accumulator e * delta << 8; the chain then
//   vpdpwssd, shift, blend; exact without a bound on the pairs, since a sum
//   that wraps leaves 16 bits and the word is decoded again) ran the lanes'
//   step 1.10 times as fast on its own and four channel-blocks a call
//   (stereo 2048 at 4 KiB) 1.05 to 1.09 times, on AMD Zen 5: too little for
//   a row and a CPU feature of its own. Keeping the two samples in lanes of
//   their own (multiply-add, add, shift on the chain, no blend) did not pay:
//   0.91 times in this row's encoding, and the speed of the present step
//   when both were built for AVX-512's thirty-two registers.
// - NEON: eight channel-blocks a group (IMA in eight 16-bit lanes, Microsoft
//   ADPCM in two groups of four 32-bit lanes in lockstep on aarch64; 32-bit
//   ARM has the registers for one group only). The narrow row is one group
//   of four 32-bit lanes, for IMA too, each lane's index chain in a core
//   register. Instructions per output sample under qemu (aarch64 / armhf):
//   two channel-blocks in the narrow lanes take 9.6 / 12.6 (Microsoft
//   ADPCM) and 13.7 / 16.7 (IMA), the in-order code 23.6 / 27.1 and
//   20.2 / 18.3, so the narrow row takes them from two on. IMA through a
//   4 KiB host buffer with 2048-byte stereo blocks (four channel-blocks a
//   call) takes 6.5 / 7.6 in the narrow lanes, where the eight 16-bit lanes
//   took 12.4 / 13.0 half empty; the eight take IMA from five on. Every
//   layout through a 4 KiB buffer: at most 6.5 (aarch64) and 7.6 (armhf).
#if defined(__aarch64__)
inline constexpr LaneShape kNeonMsLanes = {8, 5};
#else
inline constexpr LaneShape kNeonMsLanes = {4, 2};
#endif
inline constexpr uint8_t kNeonImaMinChannelBlocks = 5;

// AVX-512: Microsoft ADPCM in sixteen 32-bit lanes (the x86 kernel in
// 512-bit registers), IMA ADPCM in thirty-two 16-bit lanes that look the
// step up in registers (imaadpcm/dvi_blocks_avx512.cpp). Its thresholds were
// timed against what the rows below do with the same call (calls of 1 to 64
// channel-blocks, blocks of 256 to 2048 bytes, AMD Zen 5): a part group of
// the sixteen Microsoft ADPCM lanes, whose step waits on its serial chain
// however many lanes it has, takes as long as one group of the eight AVX2
// lanes, and from nine channel-blocks on it replaces an AVX2 group and a
// rest (1.3 to 2.8 times as fast).
// The narrow AVX-512 row is the same IMA step for a group of eight lanes
// (one 128-bit part of the registers loaded, transposed and stored). Timed
// on the call-shape grid (AMD Zen 5): eight channel-blocks a call (mono
// 8192-byte blocks at 64 KiB, mono 2048 and stereo 4096 at 16 KiB, stereo
// 1024 at 4 KiB) decode 1.17 to 1.29 times as fast as in a part group of
// the thirty-two lanes, which did them before; a part group costs what a
// whole one does, so this holds from five on, where the thirty-two lanes
// took over from the AVX2 row (1.04 to 1.3 times as fast as it). Four
// channel-blocks (stereo 2048 at 4 KiB, mono 1024 at 4 KiB) run at 0.77
// to 0.83 times the speed of one group of the x86 lanes in it, so they
// stay with the AVX2 row. The thirty-two lanes take IMA from nine
// channel-blocks on, where the narrow row would need a group and a rest
// (not timed apart: the grid's calls hold powers of two of blocks).
// Its sixteen Microsoft ADPCM lanes are the AVX2 lockstep's two groups in
// one register, so below it (the narrow row has no Microsoft ADPCM lanes)
// comes plain AVX2: the lockstep row serves processors with slow vector
// chains and no AVX-512.
inline constexpr LaneShape kAvx512MsLanes = {16, 9};
inline constexpr LaneShape kAvx512ImaLanes = {32, 9};
inline constexpr LaneShape kAvx512NarrowImaLanes = {8, 5};
inline constexpr uint32_t kCpuAvx512Row = kCpuAvx512 | kCpuAvx2 | kCpuSse41;

// clang-format off
inline constexpr BackEndRow kBackEnds[] = {
    // id                   name             built                       needs                                          ms              ima                            narrower
    {BackEnd::avx512,       "avx512",        ADPCMDEC_HAVE_AVX512_PATHS, kCpuAvx512Row,                                 kAvx512MsLanes, kAvx512ImaLanes,               BackEnd::avx512Narrow},
    {BackEnd::avx512Narrow, "avx512-narrow", ADPCMDEC_HAVE_AVX512_PATHS, kCpuAvx512Row,                                 {0, 0},         kAvx512NarrowImaLanes,         BackEnd::avx2},
    {BackEnd::avx2Lockstep, "avx2-lockstep", ADPCMDEC_HAVE_AVX2_PATHS,   kCpuAvx2 | kCpuSse41 | kCpuSlowVectorChains,   {16, 10},       {0, 0},                        BackEnd::avx2},
    {BackEnd::avx2,         "avx2",          ADPCMDEC_HAVE_AVX2_PATHS,   kCpuAvx2 | kCpuSse41,                          {8, 5},         {8, 3},                        BackEnd::sse41},
    {BackEnd::sse41,        "sse4.1",        ADPCMDEC_HAVE_SSE41_PATHS,  kCpuSse41,                                     {4, 3},         {4, 3},                        BackEnd::portable},
    {BackEnd::neon,         "neon",          ADPCMDEC_HAVE_NEON_PATHS,   kCpuNeon,                                      kNeonMsLanes,   {8, kNeonImaMinChannelBlocks}, BackEnd::neonNarrow},
    {BackEnd::neonNarrow,   "neon-narrow",   ADPCMDEC_HAVE_NEON_PATHS,   kCpuNeon,                                      {4, 2},         {4, 2},                        BackEnd::portable},
    {BackEnd::portable,     "portable",      true,                       0,                                             {0, 0},         {0, 0},                        BackEnd::portable},
};
// clang-format on

constexpr const BackEndRow &backEndRow(BackEnd b) { return kBackEnds[static_cast<std::size_t>(b)]; }

// The most channel-blocks any back-end of the table decodes side by side,
// for a format and for either, whether this build has it or not: what a
// host that wants whole lane groups offers per call (the WAVE reader does).
// Whole stereo blocks.
constexpr uint32_t widestLaneGroup(Format f) {
    uint32_t widest = 0;
    for (const BackEndRow &row : kBackEnds)
        if (row.shape(f).lanes > widest) widest = row.shape(f).lanes;
    return widest;
}
inline constexpr uint32_t kWidestLaneGroup = widestLaneGroup(Format::msAdpcm) > widestLaneGroup(Format::imaAdpcm)
                                                 ? widestLaneGroup(Format::msAdpcm)
                                                 : widestLaneGroup(Format::imaAdpcm);

static_assert(widestLaneGroup(Format::msAdpcm) % 2 == 0 && widestLaneGroup(Format::imaAdpcm) % 2 == 0);
static_assert(kWidestLaneGroup >= 2);
// The public header's full-speed input holds a widest group of mono blocks.
static_assert(ADPCM_FULL_SPEED_BLOCKS >= kWidestLaneGroup, "raise ADPCM_FULL_SPEED_BLOCKS (adpcmdec_vorn.h)");

namespace back_end_checks {
constexpr bool complete() {
    if (sizeof kBackEnds / sizeof kBackEnds[0] != kBackEndCount) return false;
    for (std::size_t i = 0; i < kBackEndCount; ++i)
        if (static_cast<std::size_t>(kBackEnds[i].id) != i) return false;
    return true;
}
static_assert(complete(), "one row per back-end, in the order of BackEnd");
constexpr bool shapesHold() {
    for (const BackEndRow &row : kBackEnds) {
        if (row.id == BackEnd::portable) continue;
        // A stereo group holds whole blocks; a group beats the narrower row
        // at latest when it is full.
        for (Format f : {Format::msAdpcm, Format::imaAdpcm}) {
            const LaneShape &s = row.shape(f);
            if (s.lanes == 0) continue;
            if (s.lanes % 2 != 0 || s.minChannelBlocks < 1 || s.minChannelBlocks > s.lanes) return false;
        }
        // The fallbacks run down the table to the portable code, and a
        // processor that runs a row runs its fallbacks.
        if (row.narrower <= row.id || (backEndRow(row.narrower).needs & ~row.needs) != 0) return false;
    }
    return backEndRow(BackEnd::portable).narrower == BackEnd::portable && backEndRow(BackEnd::portable).needs == 0;
}
static_assert(shapesHold());
}  // namespace back_end_checks

}  // namespace adpcmdec_vorn
