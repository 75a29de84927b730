// SPDX-License-Identifier: MIT
// Each routine is the block walker (engine/block_walker.h) with its
// format's layout.
#include "decoder/routines.h"

#include "engine/block_walker.h"
#include "imaadpcm/dvi_layouts.h"
#include "msadpcm/ms_layouts.h"

namespace adpcmdec_vorn {

void wav_MSADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<MsMonoLayout>(st, in, out);
}

void wav_MSADPCMPutDataST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<MsStereoLayout>(st, in, out);
}

void wav_DviADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<DviMonoLayout>(st, in, out);
}

void wav_DviADPCMPutData_ST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<DviStereoLayout>(st, in, out);
}

}  // namespace adpcmdec_vorn
