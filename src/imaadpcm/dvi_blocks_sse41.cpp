// SPDX-License-Identifier: MIT
// IMA ADPCM in the four SSE4.1 lanes (engine/x86/sse41_lanes.h).
#include "engine/back_ends.h"

#if ADPCMDEC_HAVE_SSE41_PATHS

#include "imaadpcm/dvi_lanes_x86.h"

namespace adpcmdec_vorn {

template <>
struct LaneDriverOf<BackEnd::sse41, DviMonoLayout> : sse41::Sse41Driver<DviMonoLayout> {};
template void laneGroups<BackEnd::sse41, DviMonoLayout>(const BlockRun &);
template <>
struct LaneDriverOf<BackEnd::sse41, DviStereoLayout> : sse41::Sse41Driver<DviStereoLayout> {};
template void laneGroups<BackEnd::sse41, DviStereoLayout>(const BlockRun &);

}  // namespace adpcmdec_vorn

#endif
