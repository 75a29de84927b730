// SPDX-License-Identifier: MIT
// Each Microsoft ADPCM routine is the block walker with its layout.
#include "msadpcm/ms_routines.h"

#include "engine/block_walker.h"
#include "msadpcm/ms_layouts.h"

namespace adpcmdec_vorn {

void wav_MSADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<MsMonoLayout>(st, in, out);
}

void wav_MSADPCMPutDataST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<MsStereoLayout>(st, in, out);
}

}  // namespace adpcmdec_vorn
