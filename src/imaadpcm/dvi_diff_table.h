// SPDX-License-Identifier: MIT
// The signed difference that DviADPCM_DecodeNibble adds for each clamped
// step index and 4-bit code, entry 16 * index + code: one load in place of
// the shifts and adds, for decoders that can look up per lane.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decoder/byte_reader.h"
#include "imaadpcm/dvi_channel_state.h"
#include "imaadpcm/dvi_decode_nibble.h"
#include "imaadpcm/dvi_tables.h"

namespace adpcmdec_vorn {

constexpr int32_t dviDifference(int32_t step, unsigned code) {
    int32_t diff = step >> 3;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    return (code & 8u) ? -diff : diff;
}

inline constexpr std::array<int32_t, 16 * (kDviMaxIndex + 1)> DviADPCM_DiffTable = [] {
    std::array<int32_t, 16 * (kDviMaxIndex + 1)> table{};
    for (std::size_t i = 0; i <= static_cast<std::size_t>(kDviMaxIndex); ++i)
        for (unsigned code = 0; code < 16; ++code) table[16 * i + code] = dviDifference(DviADPCM_StepTable[i], code);
    return table;
}();

// Reference points of the published algorithm: at step 7, code 7 adds 11.
static_assert(DviADPCM_DiffTable[7] == 11 && DviADPCM_DiffTable[15] == -11 && DviADPCM_DiffTable[8] == 0);
static_assert(DviADPCM_DiffTable[16 * 88 + 7] == 61436);

// DviADPCM_DecodeNibble with the difference looked up: the same samples and
// channel state, fewer instructions on the serial path.
[[gnu::always_inline]] inline int16_t dviDecodeNibbleFromTable(DviADPCM_ChannelState &ch, unsigned code) {
    const int32_t i = clampDviIndex(ch.index);
    const int16_t sample = saturateToInt16(ch.sample + DviADPCM_DiffTable[static_cast<std::size_t>(16 * i) + code]);
    ch.sample = sample;
    ch.index = i + DviADPCM_IndexTable[code];
    return sample;
}

}  // namespace adpcmdec_vorn
