// SPDX-License-Identifier: MIT
// Each IMA/DVI ADPCM routine is the block walker with its layout.
#include "imaadpcm/dvi_routines.h"

#include "engine/block_walker.h"
#include "imaadpcm/dvi_layouts.h"

namespace adpcmdec_vorn {

void wav_DviADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<DviMonoLayout>(st, in, out);
}

void wav_DviADPCMPutData_ST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<DviStereoLayout>(st, in, out);
}

}  // namespace adpcmdec_vorn
