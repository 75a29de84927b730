// SPDX-License-Identifier: MIT
// Microsoft ADPCM in the eight AVX2 lanes: the x86 kernel (ms_lanes_x86.h)
// in 256-bit registers. Unlike IMA's step, which waits on table lookups,
// this one is bound by throughput: two groups of the four SSE4.1 lanes side
// by side (as IMA runs them) took 1.45 to 1.54 times as long as one group of
// 256-bit lanes.
#include "engine/x86/avx2_lanes.h"
// The kernel for AVX2: the target's names,
#include "engine/x86/avx2_begin.h"
// the kernel text,
#include "msadpcm/ms_lanes_x86.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn {

// Two groups of the eight lanes in lockstep: sixteen channel-blocks, whose
// two serial chains overlap where one group would wait on its own.
ADPCMDEC_LANE_ROW(BackEnd::avx2Lockstep, Ms, avx2::LaneDriver<avx2::TwoGroups<avx2::MsKernel<Layout>>>);

}  // namespace adpcmdec_vorn
#endif

// and the end of the names.
#include "engine/x86/target_end.h"
