// SPDX-License-Identifier: MIT
// IMA ADPCM in eight AVX2 lanes: two groups of the four x86 lanes
// (dvi_lanes_x86.h) side by side, their SSE4.1 steps compiled for AVX2.
#include "engine/x86/avx2_lanes.h"
#include "imaadpcm/dvi_lanes_x86.h"
// The two groups for AVX2, in the target's names:
#include "engine/x86/avx2_begin.h"

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx2 {

template <class Layout_>
struct DviTwoGroups {
    using Layout = Layout_;
    using Group = sse41::DviKernel<Layout>;
    using Channel = DviADPCM_ChannelState;
    static constexpr unsigned kHalf = Group::kLanes;
    static constexpr unsigned kLanes = 2 * kHalf;
    struct State {
        typename Group::State low, high;
    };
    struct Words {
        sse41::Vec::Reg low, high;
    };

    ADPCMDEC_LANE_FN static State load(const Channel *ch) { return {Group::load(ch), Group::load(ch + kHalf)}; }
    ADPCMDEC_LANE_FN static void store(const State &v, Channel *ch) {
        Group::store(v.low, ch);
        Group::store(v.high, ch + kHalf);
    }
    ADPCMDEC_LANE_FN static Words loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return {Group::loadWords(in, at, step), Group::loadWords(in, at + kHalf, step)};
    }
    ADPCMDEC_LANE_FN static void decode(State &v, const Words &w, int16_t *const *out) {
        Group::decode(v.low, w.low, out);
        Group::decode(v.high, w.high, out + kHalf / Layout::Lanes::channels);
    }
};

}  // namespace adpcmdec_vorn::avx2

namespace adpcmdec_vorn {

template <class Layout>
struct LaneDriverOf<BackEnd::avx2, Layout, Format::imaAdpcm> : avx2::LaneDriver<avx2::DviTwoGroups<Layout>> {};
template void laneGroups<BackEnd::avx2, DviMonoLayout>(const BlockRun &);
template void laneGroups<BackEnd::avx2, DviStereoLayout>(const BlockRun &);

}  // namespace adpcmdec_vorn
#endif

#include "engine/x86/target_end.h"
