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
namespace adpcmdec_vorn::avx2 {

// Two groups of the eight lanes in lockstep: sixteen channel-blocks, whose
// two serial chains overlap where one group would wait on its own.
template <class Layout_>
struct MsTwoGroups {
    using Layout = Layout_;
    using Group = MsKernel<Layout>;
    static constexpr unsigned kHalf = Group::kLanes;
    static constexpr unsigned kLanes = 2 * kHalf;
    struct State {
        MsRegisters low, high;
    };
    struct Words {
        Vec::Reg low, high;
    };

    ADPCMDEC_LANE_FN static State load(const MSADPCM_ChannelState *ch) {
        return {Group::load(ch), Group::load(ch + kHalf)};
    }
    ADPCMDEC_LANE_FN static void store(const State &v, MSADPCM_ChannelState *ch) {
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
struct LaneDriverOf<BackEnd::avx2Lockstep, Layout, Format::msAdpcm> : avx2::LaneDriver<avx2::MsTwoGroups<Layout>> {};
template void laneGroups<BackEnd::avx2Lockstep, MsMonoLayout>(const BlockRun &);
template void laneGroups<BackEnd::avx2Lockstep, MsStereoLayout>(const BlockRun &);

}  // namespace adpcmdec_vorn
#endif

// and the end of the names.
#include "engine/x86/target_end.h"
