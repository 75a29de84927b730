// SPDX-License-Identifier: MIT
// IMA ADPCM in eight AVX2 lanes: two groups of the four x86 lanes
// (dvi_lanes_x86.h) side by side, their SSE4.1 steps compiled for AVX2.
#include "engine/x86/avx2_lanes.h"
#include "imaadpcm/dvi_lanes_x86.h"
// Whether this build has the AVX2 code, in the target's names:
#include "engine/x86/avx2_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::avx2, Dvi, avx2::LaneDriver<avx2::TwoGroups<sse41::DviKernel<Layout>>>);

}  // namespace adpcmdec_vorn
#endif

#include "engine/x86/target_end.h"
