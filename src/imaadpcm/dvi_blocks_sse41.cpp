// SPDX-License-Identifier: MIT
// IMA ADPCM in the four SSE4.1 lanes (decoder/sse41_lanes.h).
#include "decoder/vector_unit.h"

#if ADPCMDEC_HAVE_SSE41_PATHS

#include "imaadpcm/dvi_lanes_sse41.h"

namespace adpcmdec_vorn {

template void sse41LaneGroups<DviMonoLayout>(ADPCM_DecState &, const uint8_t *, uint32_t, uint16_t, int16_t *);
template void sse41LaneGroups<DviStereoLayout>(ADPCM_DecState &, const uint8_t *, uint32_t, uint16_t, int16_t *);

}  // namespace adpcmdec_vorn

#endif
