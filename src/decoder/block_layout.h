// SPDX-License-Identifier: MIT
// What a block layout tells the walkers about its format, and the facts about
// whole blocks that follow from it.
//
// A layout supplies the framing of its block format:
//   headerSize, headerSamples: bytes and samples of a block header
//   unitSize, unitSamples:     bytes and samples of a data unit
//   header(st, in, stage):     one header: sets the channel records and stages
//                              its samples, the first in output order in the
//                              highest slot
//   unit(st, in, stage):       one data unit, staged the same way
//   units(st, in, n, out):     n data units of one block straight to the
//                              output, with the channel state in registers
//   Lanes:                     how whole blocks split into vector lanes
//                              (decoder/lane_groups.h)
#pragma once

#include <concepts>
#include <cstdint>

#include "decoder/dec_state.h"

namespace adpcmdec_vorn {

template <class Layout>
concept BlockLayout = requires(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
    { Layout::headerSize } -> std::convertible_to<uint32_t>;
    { Layout::unitSize } -> std::convertible_to<uint32_t>;
    { Layout::headerSamples } -> std::convertible_to<unsigned>;
    { Layout::unitSamples } -> std::convertible_to<unsigned>;
    Layout::header(st, in, stage);
    Layout::unit(st, in, stage);
};

template <class Layout>
concept RunLayout = BlockLayout<Layout> && requires(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
    Layout::units(st, in, n, out);
    typename Layout::Lanes;
};

// Checks that every walker of a layout relies on; instantiated by each.
template <class Layout>
struct FramingChecks {
    // Headers are staged by both walkers, units by the reference one.
    static_assert(Layout::headerSamples <= kStageSlots, "a header's samples must fit the stage");
    static_assert(Layout::unitSamples <= kStageSlots, "a unit's samples must fit the stage");
    // The output bound that ADPCM_Decode relies on: at most two samples per
    // consumed byte.
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize, "more than two samples per header byte");
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize, "more than two samples per unit byte");
    static constexpr bool ok = true;
};

// Whether a block of `blockAlign` bytes is a header and at least one whole
// data unit, so that the end-of-block test matches after its last unit.
template <class Layout>
constexpr bool isWellFormedBlock(uint32_t blockAlign) {
    return blockAlign >= Layout::headerSize + Layout::unitSize && (blockAlign - Layout::headerSize) % Layout::unitSize == 0;
}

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
