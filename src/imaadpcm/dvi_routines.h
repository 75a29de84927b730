// SPDX-License-Identifier: MIT
// The two IMA/DVI ADPCM decoding routines: the block walker with each layout
// (dvi_routines.cpp).
#pragma once

#include <cstdint>

#include "engine/dec_state.h"

namespace adpcmdec_vorn {

void wav_DviADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out);
void wav_DviADPCMPutData_ST(ADPCM_DecState *st, const uint8_t *in, int16_t *out);

}  // namespace adpcmdec_vorn
