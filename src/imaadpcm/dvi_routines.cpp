// SPDX-License-Identifier: MIT
#include "decoder/block_walker.h"
#include "decoder/routines.h"
#include "imaadpcm/dvi_layouts.h"

namespace adpcmdec_vorn {

void wav_DviADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<DviMonoLayout>(st, in, out);
}

void wav_DviADPCMPutData_ST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<DviStereoLayout>(st, in, out);
}

}  // namespace adpcmdec_vorn
