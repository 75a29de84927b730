// SPDX-License-Identifier: MIT
// Per-channel decoding state of Microsoft ADPCM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace adpcmdec_vorn {

struct MSADPCM_ChannelState {
    uint8_t predictor;  // the block header's predictor index, recorded only
    uint16_t delta;     // unsigned: header values of 0x8000 and more are large steps
    int16_t sample1;    // most recent output sample
    int16_t sample2;    // the one before
    int16_t coef1;      // multiplies sample1, 256 = 1.0
    int16_t coef2;      // multiplies sample2
};

static_assert(sizeof(MSADPCM_ChannelState) == 12);
static_assert(offsetof(MSADPCM_ChannelState, delta) == 2);
static_assert(offsetof(MSADPCM_ChannelState, coef2) == 10);

}  // namespace adpcmdec_vorn
