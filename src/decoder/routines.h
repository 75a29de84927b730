// SPDX-License-Identifier: MIT
// The four decoding routines, one per format and channel layout
// (routines.cpp), among which set-up chooses.
#pragma once

#include <cstdint>

#include "engine/dec_state.h"

namespace adpcmdec_vorn {

void wav_MSADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out);
void wav_MSADPCMPutDataST(ADPCM_DecState *st, const uint8_t *in, int16_t *out);
void wav_DviADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out);
void wav_DviADPCMPutData_ST(ADPCM_DecState *st, const uint8_t *in, int16_t *out);

}  // namespace adpcmdec_vorn
