// SPDX-License-Identifier: MIT
// Per-channel decoding state of IMA/DVI ADPCM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace adpcmdec_vorn {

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
