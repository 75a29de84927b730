// SPDX-License-Identifier: MIT
// IMA ADPCM in the four SSE4.1 lanes (engine/x86/sse41_lanes.h).
#include "engine/back_ends.h"

#if ADPCMDEC_HAVE_SSE41_PATHS

#include "imaadpcm/dvi_lanes_x86.h"

namespace adpcmdec_vorn {

template void sse41LaneGroups<DviMonoLayout>(ADPCM_DecState &, const uint8_t *, uint32_t, uint16_t, int16_t *);
template void sse41LaneGroups<DviStereoLayout>(ADPCM_DecState &, const uint8_t *, uint32_t, uint16_t, int16_t *);

}  // namespace adpcmdec_vorn

#endif
