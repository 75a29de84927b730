// SPDX-License-Identifier: MIT
// Where the dispatch point meets the back-ends' kernels: the one entry per
// back-end and layout, declared here and instantiated in each kernel file
// (lane_groups.h defines it).
#pragma once

#include <cstdint>

#include "engine/back_ends.h"
#include "engine/dec_state.h"
#include "framing/block_framing.h"

namespace adpcmdec_vorn {

// `blocks` whole well-formed blocks of `blockAlign` bytes at `in`, decoded
// to `out`; the channel records end as the last block leaves them.
struct BlockRun {
    ADPCM_DecState &st;
    const uint8_t *in;
    uint32_t blocks;
    uint16_t blockAlign;
    int16_t *out;
};

// Decodes a run in lane groups of back-end B.
template <BackEnd B, class Layout>
void laneGroups(const BlockRun &run);

// Back-end B's lane-group driver for a layout, which its kernel files
// specialize (for one layout, or for both layouts of a format): Layout,
// kLanes, and run(ch, in, offsets, words, out), which decodes `words` passes
// over the group's lanes from and back to their channel records `ch`,
// writing each block's samples from its `out` pointer on.
template <BackEnd B, class Layout, Format = Layout::kFraming.format>
struct LaneDriverOf;

}  // namespace adpcmdec_vorn

// Registers row B's kernel for one format, in the kernel file that compiles
// it (inside namespace adpcmdec_vorn): the row's driver for both of the
// format's layouts, Prefix##MonoLayout and Prefix##StereoLayout (Dvi, Ms),
// given by the rest of the line, in which `Layout` names each; and
// laneGroups instantiated for the two, the entries the dispatch point calls.
#define ADPCMDEC_LANE_ROW(B, Prefix, ...)                                                        \
    template <class Layout>                                                                      \
    struct LaneDriverOf<B, Layout, Prefix##MonoLayout::kFraming.format> : __VA_ARGS__ {};        \
    static_assert(Prefix##MonoLayout::kFraming.format == Prefix##StereoLayout::kFraming.format); \
    template void laneGroups<B, Prefix##MonoLayout>(const BlockRun &);                           \
    template void laneGroups<B, Prefix##StereoLayout>(const BlockRun &)
