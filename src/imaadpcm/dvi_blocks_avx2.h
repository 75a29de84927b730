// SPDX-License-Identifier: MIT
// Whole IMA ADPCM blocks decoded eight channels at a time with AVX2
// (decoder/avx2_lanes.h). Same samples and final channel records as the
// layouts' block-by-block decoding; only called when set-up found AVX2.
#pragma once

#include <cstdint>

#include "decoder/dec_state.h"
#include "decoder/vector_unit.h"

namespace adpcmdec_vorn {

#if ADPCMDEC_HAVE_AVX2_PATHS
void dviMonoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
void dviStereoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
#endif

}  // namespace adpcmdec_vorn
