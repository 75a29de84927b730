// SPDX-License-Identifier: MIT
// The two Microsoft ADPCM decoding routines: the block walker with each
// layout (ms_routines.cpp).
#pragma once

#include <cstdint>

#include "engine/dec_state.h"

namespace adpcmdec_vorn {

void wav_MSADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out);
void wav_MSADPCMPutDataST(ADPCM_DecState *st, const uint8_t *in, int16_t *out);

}  // namespace adpcmdec_vorn
