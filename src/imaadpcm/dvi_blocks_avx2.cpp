// SPDX-License-Identifier: MIT
// IMA ADPCM in eight AVX2 lanes (engine/x86/avx2_lanes.h): two groups of the
// four SSE4.1 lanes side by side. The step waits on table lookups, which no
// vector instruction makes faster than scalar loads (vpgatherdd is slower),
// so 256-bit registers would only add the moves between their halves.
#include "engine/back_ends.h"

#if ADPCMDEC_HAVE_AVX2_PATHS

#include "engine/x86/avx2_lanes.h"
#include "imaadpcm/dvi_lanes_x86.h"

namespace adpcmdec_vorn {
namespace avx2 {

template <>
struct Avx2Kernel<DviMonoLayout> : Avx2FromSse41Kernel<DviMonoLayout> {};
template <>
struct Avx2Kernel<DviStereoLayout> : Avx2FromSse41Kernel<DviStereoLayout> {};

}  // namespace avx2

template <>
struct LaneDriverOf<BackEnd::avx2, DviMonoLayout> : avx2::Avx2Driver<DviMonoLayout> {};
template void laneGroups<BackEnd::avx2, DviMonoLayout>(const BlockRun &);
template <>
struct LaneDriverOf<BackEnd::avx2, DviStereoLayout> : avx2::Avx2Driver<DviStereoLayout> {};
template void laneGroups<BackEnd::avx2, DviStereoLayout>(const BlockRun &);

}  // namespace adpcmdec_vorn

#endif
