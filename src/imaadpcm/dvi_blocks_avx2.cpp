// SPDX-License-Identifier: MIT
// IMA ADPCM in eight AVX2 lanes: two groups of the four x86 lanes
// (dvi_lanes_x86.h) side by side, their SSE4.1 steps compiled for AVX2.
// A group of at most four channel-blocks (whose upper four lanes would
// repeat the last one) runs in the first group alone: the steps are bound
// by their work, not by a chain that a second group could fill, so the
// repeats would cost what four more channel-blocks do, and the AVX2
// encoding of the four lanes, with no register copies, runs them faster
// than the SSE4.1 row.
#include "engine/x86/avx2_lanes.h"
#include "imaadpcm/dvi_lanes_x86.h"
// Whether this build has the AVX2 code, in the target's names:
#include "engine/x86/avx2_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx2 {

template <class Layout_>
struct DviDriver {
    using Layout = Layout_;
    using Lanes = typename Layout::Lanes;
    using Two = LaneDriver<TwoGroups<sse41::DviKernel<Layout>>>;
    using One = LaneDriver<sse41::DviKernel<Layout>>;
    static constexpr unsigned kLanes = Two::kLanes;
    static constexpr unsigned kHalf = One::kLanes;
    static_assert(kLanes == 2 * kHalf);

    ADPCMDEC_LANE_TARGET static void run(typename Lanes::Channel (&ch)[kLanes], const uint8_t *in,
                                         const LaneOffsets<kLanes> &lo, uint32_t words,
                                         int16_t *(&out)[kLanes / Lanes::channels]) {
        // The upper lanes repeat the last block of the lower ones.
        if (lo.at[kHalf] != lo.at[kHalf - Lanes::channels]) {
            Two::run(ch, in, lo, words, out);
            return;
        }
        typename Lanes::Channel half[kHalf];
        LaneOffsets<kHalf> halfAt;
        int16_t *halfOut[kHalf / Lanes::channels];
        for (unsigned lane = 0; lane < kHalf; ++lane) {
            half[lane] = ch[lane];
            halfAt.at[lane] = lo.at[lane];
        }
        for (unsigned k = 0; k < kHalf / Lanes::channels; ++k) halfOut[k] = out[k];
        One::run(half, in, halfAt, words, halfOut);
        for (unsigned lane = 0; lane < kLanes; ++lane)
            ch[lane] = half[lane < kHalf ? lane : kHalf - Lanes::channels + lane % Lanes::channels];
    }
};

}  // namespace adpcmdec_vorn::avx2

namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::avx2, Dvi, avx2::DviDriver<Layout>);

}  // namespace adpcmdec_vorn
#endif

#include "engine/x86/target_end.h"
