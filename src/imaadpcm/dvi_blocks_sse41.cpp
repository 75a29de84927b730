// SPDX-License-Identifier: MIT
// IMA ADPCM in the four SSE4.1 lanes: one group of the x86 lanes
// (dvi_lanes_x86.h).
#include "imaadpcm/dvi_lanes_x86.h"

#if ADPCMDEC_HAVE_SSE41_PATHS
namespace adpcmdec_vorn {
ADPCMDEC_LANE_ROW(BackEnd::sse41, Dvi, sse41::LaneDriver<sse41::DviKernel<Layout>>);
}  // namespace adpcmdec_vorn
#endif
