// SPDX-License-Identifier: MIT
// IMA ADPCM in eight AVX2 lanes: two groups of the four x86 lanes
// (dvi_lanes_x86.h) side by side, their SSE4.1 steps compiled for AVX2.
#include "engine/x86/avx2_lanes.h"
#include "imaadpcm/dvi_lanes_x86.h"
// The two groups for AVX2, in the target's names:
#include "engine/x86/avx2_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx2 {

template <class Layout>
using DviTwoGroups = TwoGroups<sse41::DviKernel<Layout>>;

}  // namespace adpcmdec_vorn::avx2

namespace adpcmdec_vorn {

template <class Layout>
struct LaneDriverOf<BackEnd::avx2, Layout, Format::imaAdpcm> : avx2::LaneDriver<avx2::DviTwoGroups<Layout>> {};
template void laneGroups<BackEnd::avx2, DviMonoLayout>(const BlockRun &);
template void laneGroups<BackEnd::avx2, DviStereoLayout>(const BlockRun &);

}  // namespace adpcmdec_vorn
#endif

#include "engine/x86/target_end.h"
