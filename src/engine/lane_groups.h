// SPDX-License-Identifier: MIT
// What every lane-group driver shares: which block each lane decodes, the
// headers and the ends of blocks (by the portable code), and the loop over
// groups. A driver decodes only the data words of a group in its vector
// lanes. Nothing here uses vector instructions, so back-end files of any
// target may instantiate it.
//
// Each lane carries one channel of one block. A mono group is one block a
// lane; a stereo group gives each block two neighbouring lanes, left then
// right. A group with fewer blocks than it has room for repeats its last
// block in the spare lanes, which then store the same samples to the same
// places.
//
// A layout's Lanes describes its split, once for every back-end:
//   Channel, records  its channel record and the state's array of them
//   channels          1: a lane a block; 2: a lane a channel of a block
//   wordBytes         the block bytes that one pass of a driver covers (a
//                     32-bit code word a lane, or a stereo unit of one word
//                     a channel)
//   wordStart(c)      channel c's first code word, from the block's start
//
// laneGroups below is the loop over a run's groups that each back-end's
// kernel file instantiates with its driver (LaneDriverOf, lane_entry.h).
#pragma once

#include <cstdint>

#include "engine/back_ends.h"
#include "engine/dec_state.h"
#include "engine/format_layout.h"
#include "engine/lane_entry.h"

namespace adpcmdec_vorn {

template <unsigned kLanes>
struct LaneBlocks {
    uint32_t block[kLanes];  // the block of the call that each lane decodes
};

template <unsigned kLanes>
LaneBlocks<kLanes> laneBlocks(uint32_t first, uint32_t count, unsigned channels) {
    LaneBlocks<kLanes> lb{};
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        const uint32_t k = lane / channels;
        lb.block[lane] = first + (k < count ? k : count - 1);
    }
    return lb;
}

// Byte offsets from the call's input of each lane's first code word.
template <unsigned kLanes>
struct LaneOffsets {
    uint32_t at[kLanes];
};

template <class Lanes, unsigned kLanes>
LaneOffsets<kLanes> laneOffsets(const LaneBlocks<kLanes> &lb, uint32_t blockAlign) {
    LaneOffsets<kLanes> lo{};
    for (unsigned lane = 0; lane < kLanes; ++lane)
        lo.at[lane] = lb.block[lane] * blockAlign + Lanes::wordStart(lane % Lanes::channels);
    return lo;
}

// Decodes the headers of the lanes' blocks, writing their samples, and
// gives each lane its channel's starting state.
template <class Layout, unsigned kLanes>
void startLanes(ADPCM_DecState &st, const uint8_t *in, const LaneBlocks<kLanes> &lb, uint16_t blockAlign, int16_t *out,
                typename Layout::Lanes::Channel (&lanes)[kLanes]) {
    using Lanes = typename Layout::Lanes;
    for (unsigned lane = 0; lane < kLanes; lane += Lanes::channels) {
        const uint32_t b = lb.block[lane];
        if (lane == 0 || b != lb.block[lane - 1]) {
            Layout::header(st, in + b * blockAlign, st.stage);
            writeStagedHeader<Layout>(st, out + b * blockSamples<Layout>(blockAlign));
        }
        for (unsigned c = 0; c < Lanes::channels; ++c) lanes[lane + c] = (st.*Lanes::records)[c];
    }
}

// Continues each of `count` blocks from `first` with the portable code from
// its lanes' states after the `doneBytes` of data that the lanes decoded,
// block by block, so that the last block leaves the channel records.
template <class Layout, unsigned kLanes>
void finishLanes(ADPCM_DecState &st, const uint8_t *in, uint32_t first, uint32_t count, uint16_t blockAlign,
                 uint32_t doneBytes, int16_t *out, const typename Layout::Lanes::Channel (&lanes)[kLanes]) {
    using Lanes = typename Layout::Lanes;
    const uint32_t units = (blockAlign - Layout::headerSize - doneBytes) / Layout::unitSize;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = first + k;
        for (unsigned c = 0; c < Lanes::channels; ++c) (st.*Lanes::records)[c] = lanes[k * Lanes::channels + c];
        Layout::units(st, in + b * blockAlign + Layout::headerSize + doneBytes, units,
                      out + b * blockSamples<Layout>(blockAlign) + Layout::headerSamples +
                          doneBytes / Layout::unitSize * Layout::unitSamples);
    }
}

// The samples of one block that one pass over a word covers.
template <class Layout>
inline constexpr uint32_t kWordSamples = Layout::Lanes::wordBytes / Layout::unitSize *Layout::unitSamples;

// The data words of each block that a driver's lanes decode.
template <class Layout>
constexpr uint32_t laneWords(uint16_t blockAlign) {
    return (blockAlign - Layout::headerSize) / Layout::Lanes::wordBytes;
}

template <BackEnd B, class Layout>
void laneGroups(const BlockRun &run) {
    using Driver = LaneDriverOf<B, Layout>;
    using Lanes = typename Layout::Lanes;
    constexpr unsigned kLanes = Driver::kLanes;
    constexpr unsigned kBlocks = kLanes / Lanes::channels;
    static_assert(kLanes == backEndRow(B).shape(Layout::kFraming.format).lanes,
                  "a back-end's kernels have the lanes of its row");
    static_assert(Lanes::wordBytes % Layout::unitSize == 0);
    ADPCM_DecState &st = run.st;
    const uint8_t *const in = run.in;
    const uint32_t n = run.blocks;
    const uint16_t blockAlign = run.blockAlign;
    int16_t *const out = run.out;
    const uint32_t words = laneWords<Layout>(blockAlign);
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    for (uint32_t first = 0; first < n; first += kBlocks) {
        const uint32_t count = n - first < kBlocks ? n - first : kBlocks;
        const LaneBlocks<kLanes> lb = laneBlocks<kLanes>(first, count, Lanes::channels);
        typename Lanes::Channel ch[kLanes];
        startLanes<Layout>(st, in, lb, blockAlign, out, ch);
        int16_t *o[kBlocks];
        for (unsigned k = 0; k < kBlocks; ++k) o[k] = out + lb.block[k * Lanes::channels] * spb + Layout::headerSamples;
        Driver::run(ch, in, laneOffsets<Lanes>(lb, blockAlign), words, o);
        finishLanes<Layout>(st, in, first, count, blockAlign, Lanes::wordBytes * words, out, ch);
    }
}

}  // namespace adpcmdec_vorn
