// SPDX-License-Identifier: MIT
// What a format's layout tells the walkers, and the facts about whole blocks
// that follow from it.
//
// A layout (one per format and channel count: msadpcm/ms_layouts.h,
// imaadpcm/dvi_layouts.h) supplies:
//   kFraming:                  its row of the framing table
//                              (framing/block_framing.h), and from it
//   headerSize, headerSamples: bytes and samples of a block header
//   unitSize, unitSamples:     bytes and samples of a data unit
//                              (all five from LayoutFraming below)
//   header(st, in, stage):     one header: sets the channel records and stages
//                              its samples, the first in output order in the
//                              highest slot
//   unit(st, in, stage):       one data unit, staged the same way
//   units(st, in, n, out):     n data units of one block straight to the
//                              output, with the channel state in registers
//   Lanes:                     how whole blocks split into vector lanes
//                              (engine/lane_groups.h)
#pragma once

#include <concepts>
#include <cstdint>

#include "engine/dec_state.h"
#include "framing/block_framing.h"

namespace adpcmdec_vorn {

template <class Layout>
concept FormatLayout = requires(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
    { Layout::kFraming } -> std::convertible_to<BlockFraming>;
    { Layout::headerSize } -> std::convertible_to<uint32_t>;
    { Layout::unitSize } -> std::convertible_to<uint32_t>;
    { Layout::headerSamples } -> std::convertible_to<unsigned>;
    { Layout::unitSamples } -> std::convertible_to<unsigned>;
    Layout::header(st, in, stage);
    Layout::unit(st, in, stage);
};

template <class Layout>
concept RunLayout = FormatLayout<Layout> && requires(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
    Layout::units(st, in, n, out);
    typename Layout::Lanes;
};

// A layout's framing, from the table: the base of each layout.
template <Format format, unsigned channels>
struct LayoutFraming {
    static constexpr BlockFraming kFraming = framingFor(format, channels);
    static constexpr uint32_t headerSize = kFraming.headerBytes;
    static constexpr unsigned headerSamples = kFraming.headerSamples();
    static constexpr uint32_t unitSize = kFraming.unitBytes;
    static constexpr unsigned unitSamples = kFraming.unitSamples();
};

// Checks that every walker of a layout relies on; instantiated by each.
template <class Layout>
struct FramingChecks {
    // Headers are staged by both walkers, units by the reference one.
    static_assert(Layout::headerSamples <= kStageSlots, "a header's samples must fit the stage");
    static_assert(Layout::unitSamples <= kStageSlots, "a unit's samples must fit the stage");
    static constexpr bool ok = true;
};

// The samples of one well-formed block of `blockAlign` bytes.
template <class Layout>
constexpr uint32_t blockSamples(uint32_t blockAlign) {
    return Layout::headerSamples + (blockAlign - Layout::headerSize) / Layout::unitSize * Layout::unitSamples;
}

// Writes a staged header's samples to the output in order; returns the
// output position after them.
template <class Layout>
int16_t *writeStagedHeader(const ADPCM_DecState &st, int16_t *out) {
    for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st.stage[k - 1];
    return out;
}

}  // namespace adpcmdec_vorn
