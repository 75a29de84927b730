// SPDX-License-Identifier: MIT
// The dispatch point: the one place that chooses how runs of whole blocks
// are decoded.
//
// Every block header resets the channel state, so the blocks of a run, and
// the two channels of a stereo block, decode independently: a lane-group
// driver gives each vector lane one channel of one block (lane_groups.h).
// Here the back-end that set-up recorded, the blocks left and the room
// between output and unread input pick the row of the back-end table
// (back_ends.h) that decodes the next blocks; whatever no row takes is
// decoded block by block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/back_ends.h"
#include "engine/dec_state.h"
#include "engine/format_layout.h"
#include "engine/lane_entry.h"

namespace adpcmdec_vorn {

struct LanePlan {
    BackEnd backEnd;       // BackEnd::portable: no row takes the blocks
    uint32_t blocks;       // how many of the blocks left it takes
    uint32_t groupBlocks;  // blocks in one of its lane groups
};

// From row `from` down the narrower rows: the first that takes some of
// `blocks` blocks of a layout with `channels` channels. A row takes whole
// groups, and the rest with them from its minimum of channel-blocks on; a
// call of fewer channel-blocks than a group, from that minimum on, as one
// part group; anything else goes to the next row.
constexpr LanePlan planLaneGroups(BackEnd from, uint32_t blocks, unsigned channels, Format format) {
    if (static_cast<std::size_t>(from) >= kBackEndCount) return {BackEnd::portable, 0, 0};
    for (BackEnd b = from; b != BackEnd::portable; b = backEndRow(b).narrower) {
        const BackEndRow &row = backEndRow(b);
        if (!row.built) continue;
        const LaneShape &s = row.shape(format);
        if (s.lanes == 0) continue;
        const uint32_t perGroup = s.lanes / channels;
        const uint32_t channelBlocks = blocks * channels;
        if (channelBlocks >= s.lanes) {
            const uint32_t full = blocks / perGroup * perGroup;
            const bool takeRest = (blocks - full) * channels >= s.minChannelBlocks;
            return {b, takeRest ? blocks : full, perGroup};
        }
        if (channelBlocks >= s.minChannelBlocks) return {b, blocks, perGroup};
    }
    return {BackEnd::portable, 0, 0};
}

// Each built row's laneGroups for a layout, by BackEnd; null where a row has
// no lanes for the layout's format.
template <class Layout, std::size_t... I>
constexpr auto laneGroupEntries(std::index_sequence<I...>) {
    using Entry = void (*)(const BlockRun &);
    constexpr auto entry = []<std::size_t i>() -> Entry {
        constexpr BackEnd b = static_cast<BackEnd>(i);
        if constexpr (backEndRow(b).built && backEndRow(b).shape(Layout::kFraming.format).lanes != 0)
            return &laneGroups<b, Layout>;
        else
            return nullptr;
    };
    return std::array<Entry, sizeof...(I)>{entry.template operator()<I>()...};
}
template <class Layout>
inline constexpr auto kLaneGroups = laneGroupEntries<Layout>(std::make_index_sequence<kBackEndCount>{});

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

// Whole blocks one after another, with the channel state in registers. A
// layout with a twoBlocks step (Microsoft ADPCM mono) decodes pairs of
// blocks side by side with it, as long as their output stays clear of
// unread input; else each block is read and written strictly in order.
template <class Layout>
void decodeBlocksInTurn(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out,
                        const uint8_t *unreadEnd) {
    const uint32_t units = (blockAlign - Layout::headerSize) / Layout::unitSize;
    uint32_t b = 0;
    if constexpr (requires { &Layout::twoBlocks; }) {
        const uint32_t spb = blockSamples<Layout>(blockAlign);
        for (; b + 2 <= n && clearOfUnread(out, 2 * spb, in, unreadEnd); b += 2) {
            Layout::twoBlocks(st, in, blockAlign, out);
            in += 2 * blockAlign;
            out += 2 * spb;
        }
    }
    for (; b < n; ++b) {
        Layout::header(st, in, st.stage);
        out = writeStagedHeader<Layout>(st, out);
        Layout::units(st, in + Layout::headerSize, units, out);
        in += blockAlign;
        out += units * Layout::unitSamples;
    }
}

// n whole well-formed blocks of blockAlign bytes at `in`, followed by
// `tailBytes` of input that the walker reads afterwards. The channel records
// end as the last block leaves them.
template <class Layout>
void decodeWholeBlocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out,
                       uint32_t tailBytes) {
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    const uint8_t *const unreadEnd = in + n * blockAlign + tailBytes;
    auto from = static_cast<BackEnd>(st.backEnd);
    uint32_t done = 0;
    while (done < n) {
        LanePlan plan = planLaneGroups(from, n - done, Layout::Lanes::channels, Layout::kFraming.format);
        if (plan.backEnd == BackEnd::portable) break;
        const uint8_t *at = in + done * blockAlign;
        int16_t *to = out + done * spb;
        if (!clearOfUnread(to, plan.blocks * spb, at, unreadEnd)) {
            // Decoding in place: one group at a time while the output stays
            // clear of the input, then the narrower rows' smaller groups
            // (the room ahead of the input only shrinks), then in order.
            plan.blocks = plan.groupBlocks < plan.blocks ? plan.groupBlocks : plan.blocks;
            if (!clearOfUnread(to, plan.blocks * spb, at, unreadEnd)) {
                from = backEndRow(plan.backEnd).narrower;
                continue;
            }
        }
        kLaneGroups<Layout>[static_cast<std::size_t>(plan.backEnd)]({st, at, plan.blocks, blockAlign, to});
        done += plan.blocks;
    }
    decodeBlocksInTurn<Layout>(st, in + done * blockAlign, n - done, blockAlign, out + done * spb, unreadEnd);
}

}  // namespace adpcmdec_vorn
