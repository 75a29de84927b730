// SPDX-License-Identifier: MIT
// IMA ADPCM in the four SSE4.1 lanes: one group of the x86 lanes
// (dvi_lanes_x86.h).
#include "imaadpcm/dvi_lanes_x86.h"

#if ADPCMDEC_HAVE_SSE41_PATHS
namespace adpcmdec_vorn {
template void laneGroups<BackEnd::sse41, DviMonoLayout>(const BlockRun &);
template void laneGroups<BackEnd::sse41, DviStereoLayout>(const BlockRun &);
}  // namespace adpcmdec_vorn
#endif
