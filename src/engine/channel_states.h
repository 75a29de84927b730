// SPDX-License-Identifier: MIT
// The per-channel decoding state of both formats. They live with the engine
// because the decoder state record holds both arrays whatever the format.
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

struct DviADPCM_ChannelState {
    // Position in DviADPCM_StepTable for the next code. Deliberately not kept
    // within 0..88: a header stores its index byte as is (0..255) and the
    // decoding step stores i + adjustment (-1..96). Every use clamps first,
    // which selects exactly the steps of the published clamp-after-adjust
    // algorithm.
    int32_t index;
    int32_t sample;  // last output sample, always within int16 range
};

static_assert(sizeof(DviADPCM_ChannelState) == 8);
static_assert(offsetof(DviADPCM_ChannelState, sample) == 4);

}  // namespace adpcmdec_vorn
